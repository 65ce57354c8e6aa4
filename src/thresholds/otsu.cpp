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

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int bin_count = 256;

template <typename T>
double otsu_of(const T* value, R_xlen_t size) {
  // Selects, not branches, and two accumulators of each, so that the scan
  // runs at the speed of reading; NaN fails every comparison.
  const double largest = std::numeric_limits<double>::max();
  double low[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double high[2] = {-low[0], -low[0]};
  R_xlen_t k = 0;
  for (; k + 2 <= size; k += 2) {
    for (int j = 0; j < 2; ++j) {
      const double v = static_cast<double>(value[k + j]);
      const bool finite = std::fabs(v) <= largest;
      low[j] = finite && v < low[j] ? v : low[j];
      high[j] = finite && v > high[j] ? v : high[j];
    }
  }
  for (; k < size; ++k) {
    const double v = static_cast<double>(value[k]);
    const bool finite = std::fabs(v) <= largest;
    low[0] = finite && v < low[0] ? v : low[0];
    high[0] = finite && v > high[0] ? v : high[0];
  }
  const double lowest = std::min(low[0], low[1]);
  const double highest = std::max(high[0], high[1]);
  if (!(lowest <= highest)) return NA_REAL;
  if (lowest == highest) return lowest;

  // Halved so that the span of the widest finite range does not overflow.
  const double scale = bin_count / (highest * 0.5 - lowest * 0.5);
  const double offset = lowest * 0.5;
  std::vector<double> count(bin_count, 0.0), sum(bin_count, 0.0),
      top(bin_count, R_NegInf);
  // Any monotone binning will do: the cut is taken from the values.
  const auto bin_of = [&](double v) {
    const int bin = static_cast<int>((v * 0.5 - offset) * scale);
    return bin >= bin_count ? bin_count - 1 : bin;
  };
  // Two ways to fill the bins, chosen block by block from how often the
  // bin changed in the block before. Where neighbouring values mostly
  // share a bin (smooth photos), the bin in use is kept in registers:
  // updating the same memory value after value waits on each store. Where
  // it changes often (noise), each value updates its bin at once, since a
  // change of bin costs a mispredicted branch. The sums are added in the
  // same order either way.
  constexpr R_xlen_t block = 4096;
  R_xlen_t changes = 0;
  int last = 0;
  for (R_xlen_t start = 0; start < size; start += block) {
    const R_xlen_t end = std::min(size, start + block);
    const bool smooth = 8 * changes < block;
    changes = 0;
    if (!smooth) {
      for (R_xlen_t k = start; k < end; ++k) {
        const double v = static_cast<double>(value[k]);
        if (!std::isfinite(v)) continue;
        const int bin = bin_of(v);
        changes += bin != last;
        last = bin;
        count[bin] += 1;
        sum[bin] += v;
        if (v > top[bin]) top[bin] = v;
      }
      continue;
    }
    int current = last;
    double current_count = count[current], current_sum = sum[current], current_top = top[current];
    for (R_xlen_t k = start; k < end; ++k) {
      const double v = static_cast<double>(value[k]);
      if (!std::isfinite(v)) continue;
      const int bin = bin_of(v);
      if (bin != current) {
        ++changes;
        count[current] = current_count;
        sum[current] = current_sum;
        top[current] = current_top;
        current = bin;
        current_count = count[bin];
        current_sum = sum[bin];
        current_top = top[bin];
      }
      current_count += 1;
      current_sum += v;
      if (v > current_top) current_top = v;
    }
    count[current] = current_count;
    sum[current] = current_sum;
    top[current] = current_top;
    last = current;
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

// Raw values are bytes, read as they are: their histogram is exact with a
// bin per byte, and counts and sums of bytes are integers (exact in
// doubles), so the cut (the largest byte of the lower class) is the one
// the doubles of the same values give.
double otsu_of_bytes(const Rbyte* value, R_xlen_t size) {
  std::vector<double> count(256, 0.0);
  std::vector<R_xlen_t> block(256, 0);
  for (R_xlen_t k = 0; k < size; ++k) ++block[value[k]];
  int lowest = 256, highest = -1;
  for (int b = 0; b < 256; ++b) {
    count[b] = static_cast<double>(block[b]);
    if (block[b] > 0) {
      lowest = std::min(lowest, b);
      highest = b;
    }
  }
  if (highest < 0) return NA_REAL;
  if (lowest == highest) return lowest;
  double total = 0, total_sum = 0;
  for (int b = 0; b < 256; ++b) {
    total += count[b];
    total_sum += count[b] * b;
  }
  double weight_low = 0, sum_low = 0, best = -1;
  int cut = lowest;
  for (int b = lowest; b < highest; ++b) {
    weight_low += count[b];
    sum_low += count[b] * b;
    const double weight_high = total - weight_low;
    if (count[b] == 0 || weight_high == 0) continue;
    const double gap = sum_low / weight_low - (total_sum - sum_low) / weight_high;
    const double between = weight_low * weight_high * gap * gap;
    if (between > best) {
      best = between;
      cut = b;
    }
  }
  return cut;
}

}  // namespace

double otsu_threshold_cpp(SEXP values) {
  if (TYPEOF(values) == RAWSXP) return otsu_of_bytes(RAW(values), Rf_xlength(values));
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
