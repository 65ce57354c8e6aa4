// Local thresholds of a grey image from the mean and standard deviation of a
// window around each pixel:
//   mean:    T = m - offset
//   Sauvola: T = m * (1 + k * (s / r - 1)) - offset
// with m the window mean and s its standard deviation (population form).
//
// Sauvola, J. and Pietikainen, M. (2000). Adaptive document image
// binarization. Pattern Recognition 33(2), 225-236.
//
// Window sums follow the idea of integral images (Shafait, Keysers and
// Breuel, 2008) without storing one: each row keeps a running sum over the
// window's columns, updated by one column in and one out per step, and each
// output column slides a sum of those over the window's rows. Every pixel
// costs the same whatever the window size, and the only memory beyond the
// result is a few vectors of one column. Sums are kept in long double, on
// values shifted by the image's mid-range, so that the variance does not
// cancel away on bright, flat regions.
//
// Beyond the border the image is mirrored, periodically for windows larger
// than the image. The mean mirrors about the edge, repeating it
// (d c b a | a b c d); Sauvola mirrors about the edge pixel, not repeating
// it (d c b | a b c d). These are the rules of scipy.ndimage.uniform_filter
// and numpy.pad(mode = "reflect"), which scikit-image's threshold_local
// (method "mean") and threshold_sauvola use.
#include <algorithm>
#include <cmath>
#include <vector>

#include "binding/routines.h"
#include "image/fresh_matrix.h"

namespace {

// The sample that position i (any integer) reads in a mirrored line of n.
struct Mirror {
  long long n;
  bool repeat_edge;

  long long period() const {
    if (repeat_edge) return 2 * n;
    return n == 1 ? 1 : 2 * n - 2;
  }
  long long operator()(long long i) const {
    const long long length = period();
    long long m = i % length;
    if (m < 0) m += length;
    if (m < n) return m;
    return repeat_edge ? length - 1 - m : length - m;
  }
};

// How many times each sample of the line falls in the window of 2h + 1
// positions centred on 0. Any run of one period holds every position of the
// mirrored line equally, so whole periods are counted once and multiplied.
std::vector<long long> window_counts(const Mirror& mirror, long long h) {
  std::vector<long long> counts(mirror.n, 0);
  const long long length = mirror.period();
  const long long width = 2 * h + 1;
  const long long periods = width / length;
  if (periods > 0) {
    for (long long i = 0; i < length; ++i) counts[mirror(i)] += periods;
  }
  for (long long i = -h + periods * length; i <= h; ++i) ++counts[mirror(i)];
  return counts;
}

// The thresholds of Sauvola or of the mean into `out`; a template, so that
// the inner loops carry no test of the method.
template <bool kSauvola>
void local_thresholds(const double* x, double* out, int nrow, int ncol, int window_rows,
                      int window_cols, double k, double r, double offset) {
  const R_xlen_t n = nrow;
  const R_xlen_t size = n * ncol;
  const auto bounds = std::minmax_element(x, x + size);
  const long double centre = (static_cast<long double>(*bounds.first) + *bounds.second) / 2;

  constexpr bool sauvola = kSauvola;
  const Mirror rows{nrow, !sauvola};
  const Mirror cols{ncol, !sauvola};
  const long long half_rows = window_rows / 2;
  const long long half_cols = window_cols / 2;
  const long double pixels = static_cast<long double>(window_rows) * window_cols;

  // Per row, the sums over the window's columns around the current column.
  std::vector<long double> row_sum(nrow, 0.0L);
  std::vector<long double> row_sum_sq(sauvola ? nrow : 0, 0.0L);
  const auto add_column = [&](long long c, long long times) {
    const double* column = x + c * n;
    for (int i = 0; i < nrow; ++i) {
      const long double v = column[i] - centre;
      row_sum[i] += times * v;
      if constexpr (sauvola) row_sum_sq[i] += times * (v * v);
    }
  };
  // One column in, one out: the same column in both leaves the sums as
  // they are, which keeps them from drifting.
  const auto slide_column = [&](long long in, long long out) {
    if (in == out) return;
    const double* added = x + in * n;
    const double* removed = x + out * n;
    for (int i = 0; i < nrow; ++i) {
      const long double a = added[i] - centre;
      const long double b = removed[i] - centre;
      row_sum[i] += a - b;
      if constexpr (sauvola) row_sum_sq[i] += a * a - b * b;
    }
  };
  const std::vector<long long> col_counts = window_counts(cols, half_cols);
  for (int c = 0; c < ncol; ++c) {
    if (col_counts[c] > 0) add_column(c, col_counts[c]);
  }
  const std::vector<long long> row_counts = window_counts(rows, half_rows);
  const double centre_value = static_cast<double>(centre);
  const long double per_pixel = 1.0L / pixels;
  // The rows that enter and leave the window when it moves down to row i,
  // the same for every column.
  std::vector<int> row_in(nrow);
  std::vector<int> row_out(nrow);
  for (int i = 1; i < nrow; ++i) {
    row_in[i] = static_cast<int>(rows(i + half_rows));
    row_out[i] = static_cast<int>(rows(i - 1 - half_rows));
  }

  for (int c = 0; c < ncol; ++c) {
    if (c > 0) slide_column(cols(c + half_cols), cols(c - 1 - half_cols));
    long double sum = 0.0L;
    long double sum_sq = 0.0L;
    for (int i = 0; i < nrow; ++i) {
      if (row_counts[i] == 0) continue;
      sum += row_counts[i] * row_sum[i];
      if constexpr (sauvola) sum_sq += row_counts[i] * row_sum_sq[i];
    }
    double* column = out + c * n;
    for (int i = 0; i < nrow; ++i) {
      if (i > 0) {
        sum += row_sum[row_in[i]] - row_sum[row_out[i]];
        if constexpr (sauvola) sum_sq += row_sum_sq[row_in[i]] - row_sum_sq[row_out[i]];
      }
      const long double shifted_mean = sum * per_pixel;
      const double mean = centre_value + static_cast<double>(shifted_mean);
      if constexpr (!sauvola) {
        column[i] = mean - offset;
        continue;
      }
      // The difference cancels, so it is taken in long double; what is left
      // is a small positive number that double holds well.
      const double variance =
          static_cast<double>(sum_sq * per_pixel - shifted_mean * shifted_mean);
      const double sd = std::sqrt(std::max(0.0, variance));
      column[i] = mean * (1.0 + k * (sd / r - 1.0)) - offset;
    }
  }
}

}  // namespace

// `method` 0 is the mean, 1 Sauvola. `grey` holds finite values only; the
// window is window_rows x window_cols, both odd.
DistanceMatrix local_threshold_cpp(DistanceMatrix grey, int window_rows,
                                   int window_cols, int method, double k,
                                   double r, double offset) {
  if (method != 0 && method != 1) Rcpp::stop("Unknown local threshold method.");
  if (window_rows < 1 || window_cols < 1 || window_rows % 2 == 0 ||
      window_cols % 2 == 0) {
    Rcpp::stop("The window must have an odd number of rows and of columns.");
  }
  const int nrow = grey.nrow();
  const int ncol = grey.ncol();
  // Every element is written below.
  DistanceMatrix threshold = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  if (nrow == 0 || ncol == 0) return threshold;

  double* out = threshold.begin();
  if (method == 1) {
    local_thresholds<true>(grey.begin(), out, nrow, ncol, window_rows, window_cols, k, r, offset);
  } else {
    local_thresholds<false>(grey.begin(), out, nrow, ncol, window_rows, window_cols, k, r, offset);
  }
  return threshold;
}
