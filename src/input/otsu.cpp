// Otsu's threshold over a 256-bin histogram of the finite values.
//
// Counts and sums are doubles, so images of any size are counted exactly up
// to 2^53 pixels. The class means come from the sums of the values
// themselves, not from bin centres, so the between-class variance at a cut
// is exactly that of splitting the values there. Infinite and NaN values take
// no part in choosing the cut: they would stretch the bins over an infinite
// range. The cut returned is the largest value of the lower class, so that
// `value > cut` separates the pixels exactly as the histogram did.
#include "binding/routines.h"
#include "image/pixel_values.h"

#include <cmath>
#include <vector>

namespace {

constexpr int bin_count = 256;

template <typename T>
double otsu_of(const T* value, R_xlen_t size) {
  double lowest = R_PosInf, highest = R_NegInf;
  for (R_xlen_t k = 0; k < size; ++k) {
    double v = static_cast<double>(value[k]);
    if (!std::isfinite(v)) continue;
    if (v < lowest) lowest = v;
    if (v > highest) highest = v;
  }
  if (!(lowest <= highest)) return NA_REAL;
  if (lowest == highest) return lowest;

  // Halved so that the span of the widest finite range does not overflow.
  const double scale = bin_count / (highest * 0.5 - lowest * 0.5);
  const double offset = lowest * 0.5;
  std::vector<double> count(bin_count, 0.0), sum(bin_count, 0.0),
      top(bin_count, R_NegInf);
  for (R_xlen_t k = 0; k < size; ++k) {
    double v = static_cast<double>(value[k]);
    if (!std::isfinite(v)) continue;
    // Any monotone binning will do: the cut is taken from the values.
    int bin = static_cast<int>((v * 0.5 - offset) * scale);
    if (bin >= bin_count) bin = bin_count - 1;
    count[bin] += 1;
    sum[bin] += v;
    if (v > top[bin]) top[bin] = v;
  }

  double total = 0, total_sum = 0;
  for (int b = 0; b < bin_count; ++b) {
    total += count[b];
    total_sum += sum[b];
  }
  double weight_low = 0, sum_low = 0, best = -1, cut = lowest, top_low = R_NegInf;
  for (int b = 0; b < bin_count - 1; ++b) {
    weight_low += count[b];
    sum_low += sum[b];
    if (top[b] > top_low) top_low = top[b];
    double weight_high = total - weight_low;
    if (weight_low == 0 || weight_high == 0) continue;
    double gap = sum_low / weight_low - (total_sum - sum_low) / weight_high;
    double between = weight_low * weight_high * gap * gap;
    if (between > best) {
      best = between;
      cut = top_low;
    }
  }
  return cut;
}

}  // namespace

double otsu_threshold_cpp(SEXP values) {
  vasko::check_value_type(values);
  if (TYPEOF(values) == REALSXP) return otsu_of(REAL(values), Rf_xlength(values));
  // Integer (and logical) NA is the most negative int: leave it out like a
  // NaN, in a copy only when there is one.
  const int* v = TYPEOF(values) == LGLSXP ? LOGICAL(values) : INTEGER(values);
  const R_xlen_t size = Rf_xlength(values);
  bool any_na = false;
  for (R_xlen_t k = 0; k < size && !any_na; ++k) any_na = v[k] == NA_INTEGER;
  if (!any_na) return otsu_of(v, size);
  std::vector<double> copy(v, v + size);
  for (R_xlen_t k = 0; k < size; ++k) {
    if (v[k] == NA_INTEGER) copy[k] = R_NaN;
  }
  return otsu_of(copy.data(), size);
}
