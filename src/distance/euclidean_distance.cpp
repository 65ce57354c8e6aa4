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
#include "distance/distance_metrics.h"
#include "distance/lower_envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/binary_values.h"
#include "image/streaming_stores.h"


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

template <typename Metric>
using Envelope = vasko::LowerEnvelope<typename Metric::Value>;

// The column pass on rows first ... end - 1 of column c, from those rows'
// parabolas alone: nearest[r] is the row pass's nearest background column
// in row r. Calls emit(r, squared distance, row of the nearest background
// pixel) for every row of the range, with none and no_background when no
// row of the range has background.
template <typename Metric, typename Emit>
void transform_column(const Metric& metric, int c, int first, int end, const int* nearest,
                      Envelope<Metric>& e, Emit emit) {
  vasko::lower_envelope(
      metric, first, end,
      [&](int q) {
        return nearest[q] == no_background ? Metric::none : metric.across(c - nearest[q]);
      },
      e, emit);
}

// The squared distances of column c alone, where it holds background: a
// background pixel of the column is nearer to every row beyond it than any
// parabola from the far side, so each run of foreground rows takes the
// envelope of its own rows and the background pixel at either end. The
// background rows are 0. On sparse shapes most of a column is background,
// and the envelope then covers little more than the foreground.
template <typename Metric>
void squared_column_by_runs(const Metric& metric, int c, int n, const int* column,
                            const int* nearest, Envelope<Metric>& e, double* squared) {
  using Value = typename Metric::Value;
  const auto emit = [&](int r, Value value, int) {
    squared[r] = value == Metric::none ? infinity : static_cast<double>(value);
  };
  int q = 0;
  while (q < n) {
#if defined(__SSE2__)
    // Four background rows at a time through the long gaps.
    const __m128i zero = _mm_setzero_si128();
    while (q + 4 <= n) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + q));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, zero)) != 0xFFFF) break;
      _mm_storeu_pd(squared + q, _mm_setzero_pd());
      _mm_storeu_pd(squared + q + 2, _mm_setzero_pd());
      q += 4;
    }
    if (q >= n) break;
#endif
    if (column[q] == 0) {
      squared[q++] = 0.0;
      continue;
    }
    const int run_start = q;
    while (q < n && column[q] != 0) ++q;
    transform_column(metric, c, run_start > 0 ? run_start - 1 : 0, q < n ? q + 1 : n, nearest,
                     e, emit);
  }
}

// The row pass's forward sweep on one column: last[r] becomes `here` where
// the pixel is background. The backward sweep: `next` likewise from the
// right, and line[r] (the forward sweep's column on entry) the nearer of
// the two, the left one on a tie. Selects rather than branches: on noisy
// images the nearer side is a coin toss. The forward sweep, the first read
// of every pixel, hands the values to the check.
template <typename Check>
void forward_row_sweep(const int* column, int nrow, int here, int* last, Check& check) {
  int r = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i here_lanes = _mm_set1_epi32(here);
  for (; r + 4 <= nrow; r += 4) {
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + r));
    const __m128i background = _mm_cmpeq_epi32(values, zero);
    check.add(values, background);
    __m128i* to = reinterpret_cast<__m128i*>(last + r);
    _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(background, here_lanes),
                                      _mm_andnot_si128(background, _mm_loadu_si128(to))));
  }
#endif
  for (; r < nrow; ++r) {
    check.add(column[r]);
    last[r] = column[r] == 0 ? here : last[r];
  }
}

void backward_row_sweep(const int* column, int nrow, int here, int* last, int* line) {
  int r = 0;
#if defined(__SSE2__)
  // Column steps are below the largest int, which stands for "none".
  const __m128i zero = _mm_setzero_si128();
  const __m128i none = _mm_set1_epi32(no_background);
  const __m128i far_lanes = _mm_set1_epi32(std::numeric_limits<std::int32_t>::max());
  const __m128i here_lanes = _mm_set1_epi32(here);
  const auto select = [](__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  };
  for (; r + 4 <= nrow; r += 4) {
    const __m128i background =
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column + r)), zero);
    __m128i* last_at = reinterpret_cast<__m128i*>(last + r);
    __m128i* line_at = reinterpret_cast<__m128i*>(line + r);
    const __m128i next = select(background, here_lanes, _mm_loadu_si128(last_at));
    _mm_storeu_si128(last_at, next);
    const __m128i left = _mm_loadu_si128(line_at);
    const __m128i to_left =
        select(_mm_cmpeq_epi32(left, none), far_lanes, _mm_sub_epi32(here_lanes, left));
    const __m128i to_next =
        select(_mm_cmpeq_epi32(next, none), far_lanes, _mm_sub_epi32(next, here_lanes));
    _mm_storeu_si128(line_at, select(_mm_cmplt_epi32(to_next, to_left), next, left));
  }
#endif
  for (; r < nrow; ++r) {
    const int next = column[r] == 0 ? here : last[r];
    last[r] = next;
    const int left = line[r];
    const std::int64_t to_left = left == no_background ? far_away : here - left;
    const std::int64_t to_next = next == no_background ? far_away : next - here;
    line[r] = to_next < to_left ? next : left;
  }
}

// With unit steps, where every row of a column has a background pixel at
// most `reach` columns away, the squared distance of row r is at most its
// own h(r) <= reach^2, so only rows r' with (r - r')^2 <= reach^2 can give
// it: a minimum over a window of 2 reach + 1 rows, without the envelope's
// data-dependent branches. Worth it on noisy and sparse images, where
// background is everywhere near. The sums stay below 2^10, exact in floats.
constexpr int window_reach = 16;

class WindowColumnPass {
 public:
  explicit WindowColumnPass(int nrow)
      : nrow_(nrow), heights_(static_cast<std::size_t>(nrow) + 2 * window_reach + 4, infinity_f) {}

  // The column's heights h(r) = (c - nearest[r])^2, or false when a row
  // lies farther than the window reaches.
  bool load(int here, const int* nearest) {
    float* h = heights_.data() + window_reach;
    int widest = 0;
    for (int r = 0; r < nrow_; ++r) {
      if (nearest[r] == no_background) return false;
      const int step = std::abs(here - nearest[r]);
      if (step > window_reach) return false;
      widest = std::max(widest, step);
      h[r] = static_cast<float>(step * step);
    }
    reach_ = widest;
    return true;
  }

  // Squared distances of the column loaded last, into squared[0 ... nrow).
  void run(double* squared) const {
    const float* h = heights_.data() + window_reach;
    int r = 0;
#if defined(__SSE2__)
    for (; r + 4 <= nrow_; r += 4) {
      __m128 lowest = _mm_loadu_ps(h + r);
      for (int d = 1; d <= reach_; ++d) {
        const __m128 step = _mm_set1_ps(static_cast<float>(d * d));
        lowest = _mm_min_ps(lowest, _mm_add_ps(_mm_min_ps(_mm_loadu_ps(h + r - d),
                                                          _mm_loadu_ps(h + r + d)),
                                               step));
      }
      _mm_storeu_pd(squared + r, _mm_cvtps_pd(lowest));
      _mm_storeu_pd(squared + r + 2, _mm_cvtps_pd(_mm_movehl_ps(lowest, lowest)));
    }
#endif
    for (; r < nrow_; ++r) {
      float lowest = h[r];
      for (int d = 1; d <= reach_; ++d) {
        lowest = std::min(lowest, std::min(h[r - d], h[r + d]) + static_cast<float>(d * d));
      }
      squared[r] = lowest;
    }
  }

 private:
  static constexpr float infinity_f = std::numeric_limits<float>::infinity();
  int nrow_;
  int reach_ = 0;
  // h(r) at index r + window_reach; +Inf beyond the image's rows.
  std::vector<float> heights_;
};

// Returns false, with the outputs partly written, as soon as a column's
// values fail the check; the check sees every value in the forward sweep.
template <typename Metric, typename Check>
bool transform(const int* pixels, int nrow, int ncol, const Metric& metric,
               const vasko::EuclideanOutputs& out, Check& check) {
  using Value = typename Metric::Value;
  if (nrow == 0 || ncol == 0) return true;
  const R_xlen_t n = nrow;

  // The row pass, as two sweeps over whole columns that carry one entry
  // per row: `last` is the column of the last background pixel seen in
  // each row. The forward sweep parks its columns in the first half of
  // the output's own memory; the backward sweep finishes one column at a
  // time from right to left and runs the column pass on it at once.
  // Writing output column c then covers the parked columns 2c and 2c + 1,
  // which are already done (c >= 1) or in hand (c = 0).
  std::int32_t* parked = out.nearest_row != nullptr
                             ? reinterpret_cast<std::int32_t*>(out.nearest_row)
                             : reinterpret_cast<std::int32_t*>(out.distance);
  std::vector<int> last(n, no_background);
  for (R_xlen_t c = 0; c < ncol; ++c) {
    forward_row_sweep(pixels + c * n, nrow, static_cast<int>(c), last.data(), check);
    if (!check.binary()) {
      vasko::streamed_stores_done();
      return false;
    }
    vasko::stream_ints(parked + c * n, last.data(), static_cast<std::size_t>(n));
  }
  vasko::streamed_stores_done();

  std::vector<int> line(n);
  std::fill(last.begin(), last.end(), no_background);
  Envelope<Metric> envelope(nrow);
  // The window applies to unit steps only, where the steps are integers.
  const bool windowed = out.nearest_row == nullptr && std::is_integral<Value>::value;
  WindowColumnPass window(windowed ? nrow : 0);
  std::vector<double> squared(out.nearest_row == nullptr ? n : 0);
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    const int here = static_cast<int>(c);
    std::memcpy(line.data(), parked + c * n, static_cast<std::size_t>(n) * sizeof(int));
    backward_row_sweep(pixels + c * n, nrow, here, last.data(), line.data());

    const R_xlen_t start = c * n;
    if (out.nearest_row == nullptr) {
      if (windowed && window.load(here, line.data())) {
        window.run(squared.data());
      } else {
        squared_column_by_runs(metric, here, nrow, pixels + start, line.data(), envelope,
                               squared.data());
      }
      if (!out.squared) vasko::take_square_roots(squared.data(), static_cast<std::size_t>(n));
      vasko::stream_doubles(out.distance + start, squared.data(), static_cast<std::size_t>(n));
    } else {
      int* rows = out.nearest_row + start;
      int* cols = out.nearest_col + start;
      const auto emit = [&](int r, Value, int from) {
        rows[r] = from == no_background ? NA_INTEGER : from + 1;
        cols[r] = from == no_background ? NA_INTEGER : line[from] + 1;
      };
      // By runs, as squared_column_by_runs(): a background pixel is its own
      // nearest, and strictly nearer to every row beyond it than any row
      // on its far side, so the runs give the same pixels, ties included.
      const int* column = pixels + start;
      int q = 0;
      while (q < nrow) {
        if (column[q] == 0) {
          rows[q] = q + 1;
          cols[q] = here + 1;
          ++q;
          continue;
        }
        const int run_start = q;
        while (q < nrow && column[q] != 0) ++q;
        transform_column(metric, here, run_start > 0 ? run_start - 1 : 0, q < nrow ? q + 1 : nrow,
                         line.data(), envelope, emit);
      }
    }
  }
  vasko::streamed_stores_done();
  return true;
}

// The transform for the spacing: unit steps in integers (64-bit products
// up to 2^20 pixels a side, a wider type beyond), other steps in doubles.
template <typename Check>
bool transform_with_spacing(const int* pixels, int nrow, int ncol, vasko::PixelSpacing spacing,
                            const vasko::EuclideanOutputs& outputs, Check& check) {
  if (!spacing.unit()) {
    return transform(pixels, nrow, ncol, WeightedMetric{spacing.row, spacing.col}, outputs,
                     check);
  }
  constexpr int narrow_limit = 1 << 20;
  if (nrow <= narrow_limit && ncol <= narrow_limit) {
    return transform(pixels, nrow, ncol, UnitMetric<std::int64_t>(), outputs, check);
  }
#if defined(__SIZEOF_INT128__)
  __extension__ typedef __int128 wide_product;
  return transform(pixels, nrow, ncol, UnitMetric<wide_product>(), outputs, check);
#else
  return transform(pixels, nrow, ncol, UnitMetric<long double>(), outputs, check);
#endif
}

}  // namespace

namespace vasko {

void take_square_roots(double* values, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= count; i += 2) _mm_storeu_pd(values + i, _mm_sqrt_pd(_mm_loadu_pd(values + i)));
#endif
  for (; i < count; ++i) values[i] = std::sqrt(values[i]);
}

void exact_euclidean_transform(const ImageMatrix& image, PixelSpacing spacing,
                               const EuclideanOutputs& outputs) {
  NoValueCheck unchecked;
  transform_with_spacing(image.begin(), image.nrow(), image.ncol(), spacing, outputs, unchecked);
}

void exact_euclidean_transform(const int* pixels, int nrow, int ncol, PixelSpacing spacing,
                               const EuclideanOutputs& outputs) {
  NoValueCheck unchecked;
  transform_with_spacing(pixels, nrow, ncol, spacing, outputs, unchecked);
}

bool exact_euclidean_transform_if_binary(const int* pixels, int nrow, int ncol,
                                         PixelSpacing spacing, const EuclideanOutputs& outputs) {
  BinaryValues check;
  return transform_with_spacing(pixels, nrow, ncol, spacing, outputs, check);
}

bool euclidean_metric(const int* pixels, int nrow, int ncol, PixelSpacing spacing,
                      bool check_values, double* out) {
  EuclideanOutputs outputs;
  outputs.distance = out;
  if (check_values) return exact_euclidean_transform_if_binary(pixels, nrow, ncol, spacing, outputs);
  NoValueCheck unchecked;
  return transform_with_spacing(pixels, nrow, ncol, spacing, outputs, unchecked);
}

}  // namespace vasko
