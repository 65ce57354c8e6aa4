// The exact Euclidean distance transform, separable as in
//   Felzenszwalb, P. F. and Huttenlocher, D. P. (2012). Distance transforms
//   of sampled functions. Theory of Computing 8, 415-428.
//
// First pass, along each row: the column of the nearest background pixel
// in the same row. Second pass, down each column: the squared distance at
// (r, c) is the lowest of the parabolas w * (r - r')^2 + h(r'), where h(r')
// is the squared distance from (r', c) to its row's nearest background
// pixel; the lower envelope of those parabolas gives every minimum in
// linear time, and the row r' of the lowest parabola is the row of the
// nearest background pixel.
//
// Both passes read and write in storage order, and the only memory of the
// image's size is the output itself.
//
// Only pixels inside the image count: beyond the border there is neither
// background nor foreground.
#include "distance/euclidean_distance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>


namespace {

constexpr int no_background = -1;
// Farther than any two columns of an image.
constexpr std::int64_t far_away = std::int64_t(1) << 40;
constexpr double infinity = std::numeric_limits<double>::infinity();

// Unit spacing: squares of pixel steps are integers, and the envelope's
// intersection test, cross-multiplied, stays in integers. Product holds
// (key difference) x (row difference): 64 bits suffice up to 2^20 pixels a
// side, a wider type beyond.
template <typename Product>
struct UnitMetric {
  using Value = std::int64_t;
  static constexpr Value none = -1;
  Value across(std::int64_t cols) const { return cols * cols; }
  Value along(std::int64_t rows) const { return rows * rows; }
  // (a / b) <= (c / d) for positive b and d.
  static bool not_above(Value a, int b, Value c, int d) {
    return static_cast<Product>(a) * b <= static_cast<Product>(c) * d;
  }
};

// Other spacings: the same formulas in doubles, squared distances
// (row * dr)^2 + (col * dc)^2.
struct WeightedMetric {
  using Value = double;
  static constexpr double none = infinity;
  double row;
  double col;
  Value across(std::int64_t cols) const {
    const double step = col * static_cast<double>(cols);
    return step * step;
  }
  Value along(std::int64_t rows) const {
    const double step = row * static_cast<double>(rows);
    return step * step;
  }
  static bool not_above(Value a, int b, Value c, int d) { return a * b <= c * d; }
};

// The lower envelope of one column, reused from column to column.
template <typename Metric>
struct Envelope {
  using Value = typename Metric::Value;
  explicit Envelope(int n) : v(n), h(n), key(n) {}
  std::vector<int> v;      // rows of the parabolas on the envelope
  std::vector<Value> h;    // their heights
  std::vector<Value> key;  // along(v) + h: where two parabolas meet
};

// The column pass on column c: nearest[r] is the row pass's nearest
// background column in row r. Calls emit(r, squared distance, row of the
// nearest background pixel) for every row, with none and no_background
// when the image has no background.
template <typename Metric, typename Emit>
void transform_column(const Metric& metric, int c, int n, const int* nearest,
                      Envelope<Metric>& e, Emit emit) {
  using Value = typename Metric::Value;
  int* v = e.v.data();
  Value* h = e.h.data();
  Value* key = e.key.data();
  int k = -1;
  for (int q = 0; q < n; ++q) {
    if (nearest[q] == no_background) continue;
    const Value hq = metric.across(c - nearest[q]);
    const Value kq = metric.along(q) + hq;
    // Parabola v[k] is hidden when q's parabola meets it no later than it
    // meets v[k - 1]: (kq - key[k]) / (q - v[k]) <= (key[k] - key[k - 1]) /
    // (v[k] - v[k - 1]), each side twice the meeting abscissa (times the
    // squared spacing along the line).
    while (k > 0 && Metric::not_above(kq - key[k], v[k] - v[k - 1],
                                      key[k] - key[k - 1], q - v[k])) {
      --k;
    }
    ++k;
    v[k] = q;
    h[k] = hq;
    key[k] = kq;
  }
  if (k < 0) {
    for (int q = 0; q < n; ++q) emit(q, Metric::none, no_background);
    return;
  }
  const int envelope_size = k + 1;
  int j = 0;
  for (int q = 0; q < n; ++q) {
    Value here = h[j] + metric.along(q - v[j]);
    // The next parabola takes over where it is strictly lower; on a tie the
    // upper one stays.
    while (j + 1 < envelope_size) {
      const Value next = h[j + 1] + metric.along(q - v[j + 1]);
      if (!(next < here)) break;
      here = next;
      ++j;
    }
    emit(q, here, v[j]);
  }
}

template <typename Metric>
void transform(const ImageMatrix& image, const Metric& metric,
               const vasko::EuclideanOutputs& out) {
  using Value = typename Metric::Value;
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  if (nrow == 0 || ncol == 0) return;
  const R_xlen_t n = nrow;
  const int* pixels = image.begin();

  // The row pass, as two sweeps over whole columns that carry one entry
  // per row: `last` is the column of the last background pixel seen in
  // each row. The forward sweep parks its columns in the first half of
  // the output's own memory, copied byte-wise; the backward sweep finishes
  // one column at a time from right to left and runs the column pass on it
  // at once. Writing output column c then covers the parked columns 2c and
  // 2c + 1, which are already done (c >= 1) or in hand (c = 0).
  unsigned char* parked = out.nearest_row != nullptr
                              ? reinterpret_cast<unsigned char*>(out.nearest_row)
                              : reinterpret_cast<unsigned char*>(out.distance);
  const std::size_t column_bytes = static_cast<std::size_t>(n) * sizeof(int);
  std::vector<int> last(n, no_background);
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* column = pixels + c * n;
    const int here = static_cast<int>(c);
    for (int r = 0; r < nrow; ++r) last[r] = column[r] == 0 ? here : last[r];
    std::memcpy(parked + c * column_bytes, last.data(), column_bytes);
  }

  std::vector<int> line(n);
  std::fill(last.begin(), last.end(), no_background);
  Envelope<Metric> envelope(nrow);
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    const int* column = pixels + c * n;
    const int here = static_cast<int>(c);
    std::memcpy(line.data(), parked + c * column_bytes, column_bytes);
    // Selects rather than branches: on noisy images the nearer side is a
    // coin toss.
    for (int r = 0; r < nrow; ++r) {
      const int next = column[r] == 0 ? here : last[r];
      last[r] = next;
      const int left = line[r];
      const std::int64_t to_left = left == no_background ? far_away : here - left;
      const std::int64_t to_next = next == no_background ? far_away : next - here;
      line[r] = to_next < to_left ? next : left;
    }

    const R_xlen_t start = c * n;
    if (out.nearest_row == nullptr) {
      double* distance = out.distance + start;
      if (out.squared) {
        transform_column(metric, here, nrow, line.data(), envelope,
                         [&](int r, Value squared, int) {
                           distance[r] = squared == Metric::none
                                             ? infinity
                                             : static_cast<double>(squared);
                         });
      } else {
        transform_column(metric, here, nrow, line.data(), envelope,
                         [&](int r, Value squared, int) {
                           distance[r] = squared == Metric::none
                                             ? infinity
                                             : std::sqrt(static_cast<double>(squared));
                         });
      }
    } else {
      int* rows = out.nearest_row + start;
      int* cols = out.nearest_col + start;
      transform_column(metric, here, nrow, line.data(), envelope, [&](int r, Value, int from) {
        rows[r] = from == no_background ? NA_INTEGER : from + 1;
        cols[r] = from == no_background ? NA_INTEGER : line[from] + 1;
      });
    }
  }
}

}  // namespace

namespace vasko {

PixelSpacing checked_spacing(const Rcpp::NumericVector& spacing) {
  const bool ok = spacing.size() == 2 && std::isfinite(spacing[0]) && spacing[0] > 0 &&
                  std::isfinite(spacing[1]) && spacing[1] > 0;
  if (!ok) Rcpp::stop("The spacing must be two positive finite numbers.");
  return PixelSpacing{spacing[0], spacing[1]};
}

void exact_euclidean_transform(const ImageMatrix& image, PixelSpacing spacing,
                               const EuclideanOutputs& outputs) {
  if (!spacing.unit()) {
    transform(image, WeightedMetric{spacing.row, spacing.col}, outputs);
    return;
  }
  constexpr int narrow_limit = 1 << 20;
  if (image.nrow() <= narrow_limit && image.ncol() <= narrow_limit) {
    transform(image, UnitMetric<std::int64_t>(), outputs);
  } else {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef __int128 wide_product;
    transform(image, UnitMetric<wide_product>(), outputs);
#else
    transform(image, UnitMetric<long double>(), outputs);
#endif
  }
}

}  // namespace vasko
