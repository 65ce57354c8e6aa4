// The two-pass chamfer transforms of
//   Rosenfeld, A. and Pfaltz, J. L. (1966). Sequential operations in digital
//   picture processing. Journal of the ACM 13(4), 471-494.
// with unit steps, mirrored along the diagonal so that they run over whole
// columns, R's storage order: for these symmetric masks that gives the same
// exact distances as the raster passes along rows.
//
// The step inside a column is taken apart from the steps between columns.
// With V(r, c) the distance from (r, c) to the nearest background pixel of
// its own column, and F(r, c) the distance to the nearest background pixel
// in columns 0 ... c, the forward pass is
//   city-block:  F(r, c) = min(V(r, c), F(r, c - 1) + 1)
//   chessboard:  F(r, c) = min(V(r, c), min(F(r - 1 ... r + 1, c - 1)) + 1)
// (a shortest path to a pixel further left first steps into column c - 1,
// diagonally towards the target's row where that is shorter), and the
// backward pass over the columns from right to left is
//   D(r, c) = min(F(r, c), D(r, c + 1) + 1), or the least of D(r - 1 ...
//   r + 1, c + 1) + 1 for chessboard,
// which is the exact distance. Only V runs down a column, and it is a
// running maximum of the rows of the background pixels seen; everything
// else is a minimum of whole columns, with no chain from row to row.
//
// Only pixels inside the image count: positions beyond the border are
// neither background nor foreground.
#include "distance/distance_metrics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "image/binary_values.h"
#include "image/streaming_stores.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

#if defined(VASKO_STREAMING_STORES)

// The passes on 16-byte vectors of distances: eight 16-bit lanes when every
// finite distance and the sentinels below fit in them, four 32-bit lanes
// otherwise. SSE2 has the 16-bit minimum and maximum; the 32-bit ones are
// selects.
struct Lanes16 {
  using Value = std::int16_t;
  static constexpr int width = 8;
  static constexpr std::int64_t top = std::numeric_limits<Value>::max();
  static __m128i set(std::int64_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static __m128i steps() { return _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7); }
  static __m128i add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  static __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
  static __m128i min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
  static __m128i max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
  static __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
  // All lanes set where the pixel is 0; the values go to the check.
  template <typename Check>
  static __m128i background(const int* pixels, Check& check) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4));
    const __m128i low_zero = _mm_cmpeq_epi32(low, zero);
    const __m128i high_zero = _mm_cmpeq_epi32(high, zero);
    check.add(low, low_zero);
    check.add(high, high_zero);
    return _mm_packs_epi32(low_zero, high_zero);
  }
  // Lane i becomes the greatest of lanes 0 ... i (or i ... 7); the lanes
  // shifted in are 0.
  static __m128i running_max_up(__m128i x) {
    x = max(x, _mm_slli_si128(x, 2));
    x = max(x, _mm_slli_si128(x, 4));
    return max(x, _mm_slli_si128(x, 8));
  }
  static __m128i running_max_down(__m128i x) {
    x = max(x, _mm_srli_si128(x, 2));
    x = max(x, _mm_srli_si128(x, 4));
    return max(x, _mm_srli_si128(x, 8));
  }
  static __m128i broadcast_last(__m128i x) {
    x = _mm_shufflehi_epi16(x, 0xFF);
    return _mm_unpackhi_epi64(x, x);
  }
  static __m128i broadcast_first(__m128i x) {
    x = _mm_shufflelo_epi16(x, 0x00);
    return _mm_unpacklo_epi64(x, x);
  }
  // The lanes, none negative, as doubles in order.
  static void to_doubles(__m128i x, __m128d* to) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi16(x, zero);
    const __m128i high = _mm_unpackhi_epi16(x, zero);
    to[0] = _mm_cvtepi32_pd(low);
    to[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(low, 0xEE));
    to[2] = _mm_cvtepi32_pd(high);
    to[3] = _mm_cvtepi32_pd(_mm_shuffle_epi32(high, 0xEE));
  }
};

struct Lanes32 {
  using Value = std::int32_t;
  static constexpr int width = 4;
  static constexpr std::int64_t top = std::numeric_limits<Value>::max();
  static __m128i set(std::int64_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static __m128i steps() { return _mm_setr_epi32(0, 1, 2, 3); }
  static __m128i add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
  static __m128i min(__m128i a, __m128i b) {
    const __m128i a_greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(a_greater, b), _mm_andnot_si128(a_greater, a));
  }
  static __m128i max(__m128i a, __m128i b) {
    const __m128i a_greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(a_greater, a), _mm_andnot_si128(a_greater, b));
  }
  static __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
  template <typename Check>
  static __m128i background(const int* pixels, Check& check) {
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i zero_mask = _mm_cmpeq_epi32(values, _mm_setzero_si128());
    check.add(values, zero_mask);
    return zero_mask;
  }
  static __m128i running_max_up(__m128i x) {
    x = max(x, _mm_slli_si128(x, 4));
    return max(x, _mm_slli_si128(x, 8));
  }
  static __m128i running_max_down(__m128i x) {
    x = max(x, _mm_srli_si128(x, 4));
    return max(x, _mm_srli_si128(x, 8));
  }
  static __m128i broadcast_last(__m128i x) { return _mm_shuffle_epi32(x, 0xFF); }
  static __m128i broadcast_first(__m128i x) { return _mm_shuffle_epi32(x, 0x00); }
  static void to_doubles(__m128i x, __m128d* to) {
    to[0] = _mm_cvtepi32_pd(x);
    to[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(x, 0xEE));
  }
};

// Sixteen bytes, aligned as a vector: storage for vectors in a std::vector,
// which would drop the attributes of __m128i itself.
struct alignas(16) VectorBytes {
  unsigned char bytes[16];
};

// A column of distances, one vector per group of rows, with one group of
// `far` before row 0 and after the last group, so that the chessboard's
// rows r - 1 and r + 1 need no test.
template <typename Lanes>
class ColumnBuffer {
 public:
  using Value = typename Lanes::Value;
  ColumnBuffer(int groups, Value far) : groups_(groups + 2) {
    std::fill(rows() - Lanes::width, rows() + (groups + 1) * Lanes::width, far);
  }
  Value* rows() { return reinterpret_cast<Value*>(groups_.data() + 1); }
  __m128i* groups() { return reinterpret_cast<__m128i*>(groups_.data() + 1); }

 private:
  std::vector<VectorBytes> groups_;
};

template <typename Lanes, bool chessboard>
inline __m128i from_neighbour_column(const typename Lanes::Value* neighbour, int r) {
  __m128i least = _mm_load_si128(reinterpret_cast<const __m128i*>(neighbour + r));
  if (chessboard) {
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbour + r - 1));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbour + r + 1));
    least = Lanes::min(least, Lanes::min(above, below));
  }
  return Lanes::add(least, Lanes::set(1));
}

// The last group of a column whose rows do not fill it: `count` values,
// and foreground in the lanes whose rows lie beyond the image. Only the
// image's own values go to the check.
template <typename Lanes, typename Check>
inline __m128i partial_background(const int* pixels, int count, Check& check) {
  alignas(16) int group[Lanes::width];
  std::fill(group, group + Lanes::width, 1);
  std::copy(pixels, pixels + count, group);
  for (int k = 0; k < count; ++k) check.add(pixels[k]);
  vasko::NoValueCheck filled;
  return Lanes::background(group, filled);
}

template <typename Lanes>
inline __m128i partial_group(const typename Lanes::Value* from, int count,
                             typename Lanes::Value fill) {
  alignas(16) typename Lanes::Value group[Lanes::width];
  std::fill(group, group + Lanes::width, fill);
  std::copy(from, from + count, group);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(group));
}

// Sentinels, with n rows and `width` lanes: a distance at or above `far`
// means "no background". Every finite distance is below n + ncol <= far,
// and every value held stays at or below top - 1, so that adding 1 never
// overflows:
// - the downward scan keeps q = r + far for the background rows, 0 for the
//   others; its running maximum P gives r + far - P, which is r - r' below
//   the background row r', r + far >= far above any (at most top - 1 with
//   far = top - n - width);
// - the upward scan keeps top - r for the background rows, which gives
//   r' - r above a background row r', and top - r > far below any.
// A column without background is `far` throughout.
template <typename Lanes>
bool fits(int nrow, int ncol) {
  return 2 * static_cast<std::int64_t>(nrow) + ncol + Lanes::width + 2 < Lanes::top;
}

// Bytes ahead of the image read in the forward pass.
constexpr int prefetch_distance = 2048;

// Returns false, with `out` partly written, as soon as a column's values
// fail the check; the check sees every value in the forward pass.
template <typename Lanes, bool chessboard, typename Check>
bool chamfer_columns(const int* image, int nrow, int ncol, double* out, Check& check) {
  using Value = typename Lanes::Value;
  constexpr int width = Lanes::width;
  const R_xlen_t n = nrow;
  const int groups = (nrow + width - 1) / width;
  const int whole_groups = nrow / width;
  const int rest = nrow - whole_groups * width;
  const int padded = width * groups;
  const std::int64_t far = Lanes::top - nrow - width;
  const __m128i far_lanes = Lanes::set(far);
  const __m128i zero = _mm_setzero_si128();
  const __m128i step = Lanes::set(width);

  // F of the previous and current column; the rows from nrow to padded
  // stay far.
  ColumnBuffer<Lanes> previous(groups, static_cast<Value>(far));
  ColumnBuffer<Lanes> current(groups, static_cast<Value>(far));
  std::vector<VectorBytes> down_buffer(groups);
  __m128i* down = reinterpret_cast<__m128i*>(down_buffer.data());
  std::vector<VectorBytes> distance_buffer(padded / 2);
  __m128d* distances = reinterpret_cast<__m128d*>(distance_buffer.data());
  const auto finish_column = [&] {
    std::fill(current.rows() + nrow, current.rows() + padded, static_cast<Value>(far));
    std::swap(previous, current);
  };
  // The forward pass parks F in the first part of the result's own memory,
  // sizeof(Value) bytes a pixel. The backward pass goes through the columns
  // from right to left and writes result column c, bytes [8 c n, 8 (c + 1)
  // n), after reading parked column c: the parked columns still to come lie
  // below sizeof(Value) c n <= 8 c n.
  Value* parked = reinterpret_cast<Value*>(out);
  bool any_background = false;
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* pixels = image + c * n;
    __m128i* f = current.groups();
    // Downward: the distance to the nearest background row above or at r.
    __m128i seen = zero;
    __m128i rows_far = Lanes::add(Lanes::steps(), far_lanes);
    for (int g = 0; g < groups; ++g) {
      // Ahead of the hardware's prefetch, which stops at each 4 KB page of
      // the image.
      _mm_prefetch(reinterpret_cast<const char*>(pixels + g * width) + prefetch_distance,
                   _MM_HINT_T0);
      const __m128i background =
          g < whole_groups ? Lanes::background(pixels + g * width, check)
                           : partial_background<Lanes>(pixels + g * width, rest, check);
      const __m128i p = Lanes::max(Lanes::running_max_up(_mm_and_si128(background, rows_far)), seen);
      seen = Lanes::broadcast_last(p);
      down[g] = Lanes::sub(rows_far, p);
      rows_far = Lanes::add(rows_far, step);
    }
    if (!check.binary()) {
      vasko::streamed_stores_done();
      return false;
    }
    if (_mm_movemask_epi8(Lanes::equal(seen, zero)) == 0xFFFF) {
      // No background in the column: only the column to the left counts.
      for (int g = 0; g < groups; ++g) {
        f[g] = Lanes::min(far_lanes,
                          from_neighbour_column<Lanes, chessboard>(previous.rows(), g * width));
      }
    } else {
      any_background = true;
      // Upward, then the nearer of the two and the step from the left.
      seen = zero;
      __m128i rows_top = Lanes::sub(Lanes::set(Lanes::top - (padded - width)), Lanes::steps());
      for (int g = groups - 1; g >= 0; --g) {
        const __m128i d = down[g];
        const __m128i background = Lanes::equal(d, zero);
        const __m128i s =
            Lanes::max(Lanes::running_max_down(_mm_and_si128(background, rows_top)), seen);
        seen = Lanes::broadcast_first(s);
        const __m128i v = Lanes::min(d, Lanes::sub(rows_top, s));
        f[g] = Lanes::min(v, from_neighbour_column<Lanes, chessboard>(previous.rows(), g * width));
        rows_top = Lanes::add(rows_top, step);
      }
    }
    // Parked past the cache: it is read again only in the backward pass.
    vasko::stream_bytes(parked + c * n, current.rows(),
                        static_cast<std::size_t>(n) * sizeof(Value));
    finish_column();
  }
  vasko::streamed_stores_done();
  // Every pixel of an image with some background lies within nrow + ncol
  // steps of it, below `far`: only an image without any is at +Inf, and
  // then all of it.
  if (!any_background) {
    std::fill(out, out + n * ncol, infinity);
    return true;
  }

  std::fill(previous.rows(), previous.rows() + padded, static_cast<Value>(far));
  Value* first_column = reinterpret_cast<Value*>(down);
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    const Value* forward = parked + c * n;
    // Parked column 0 shares memory with result column 0.
    if (c == 0) {
      std::copy(forward, forward + n, first_column);
      forward = first_column;
    }
    __m128i* d = current.groups();
    double* target = out + c * n;
    // Whole groups go straight to the result where it is aligned, the
    // rest through a small buffer.
    const bool aligned = reinterpret_cast<std::uintptr_t>(target) % 16 == 0;
    // The next parked column to read lies a column back in memory.
    const char* next_forward = reinterpret_cast<const char*>(parked + (c > 0 ? c - 1 : 0) * n);
    for (int g = 0; g < groups; ++g) {
      _mm_prefetch(next_forward + g * 16, _MM_HINT_T0);
      const __m128i f =
          g < whole_groups
              ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(forward + g * width))
              : partial_group<Lanes>(forward + g * width, rest, static_cast<Value>(far));
      d[g] = Lanes::min(f, from_neighbour_column<Lanes, chessboard>(previous.rows(), g * width));
      __m128d values[width / 2];
      Lanes::to_doubles(d[g], values);
      if (aligned && g < whole_groups) {
        for (int k = 0; k < width / 2; ++k) _mm_stream_pd(target + g * width + 2 * k, values[k]);
      } else {
        std::copy(values, values + width / 2, distances + g * (width / 2));
      }
    }
    const int buffered = aligned ? whole_groups * width : 0;
    vasko::stream_doubles(target + buffered,
                          reinterpret_cast<const double*>(distances) + buffered,
                          static_cast<std::size_t>(nrow - buffered));
    finish_column();
  }
  vasko::streamed_stores_done();
  return true;
}

#endif

// The same passes one row at a time, in 32-bit integers; `far` stands for
// "no background", and every sum stays below 2 far.
constexpr std::int32_t scalar_far = std::int32_t(1) << 30;

template <bool chessboard>
std::int32_t from_neighbour_scalar(const std::int32_t* neighbour, int r) {
  std::int32_t v = neighbour[r];
  if (chessboard) v = std::min({v, neighbour[r - 1], neighbour[r + 1]});
  return v + 1;
}

template <bool chessboard, typename Check>
bool chamfer_columns_scalar(const int* image, int nrow, int ncol, double* out, Check& check) {
  const R_xlen_t n = nrow;
  std::int32_t* parked = reinterpret_cast<std::int32_t*>(out);
  std::vector<std::int32_t> column_buffer(n + 2, scalar_far), neighbour_buffer(n + 2, scalar_far);
  std::vector<std::int32_t> down(n);
  std::int32_t* column = column_buffer.data() + 1;
  std::int32_t* neighbour = neighbour_buffer.data() + 1;
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* pixels = image + c * n;
    std::int32_t above = scalar_far;
    for (int r = 0; r < nrow; ++r) {
      check.add(pixels[r]);
      above = pixels[r] == 0 ? 0 : std::min(above + 1, scalar_far);
      down[r] = above;
    }
    if (!check.binary()) return false;
    std::int32_t below = scalar_far;
    for (int r = nrow - 1; r >= 0; --r) {
      below = pixels[r] == 0 ? 0 : std::min(below + 1, scalar_far);
      column[r] = std::min({down[r], below, from_neighbour_scalar<chessboard>(neighbour, r)});
    }
    std::copy(column, column + n, parked + c * n);
    std::swap(column, neighbour);
  }
  std::fill(neighbour, neighbour + n, scalar_far);
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    // Parked column 0 shares memory with result column 0.
    std::copy(parked + c * n, parked + (c + 1) * n, down.begin());
    double* target = out + c * n;
    for (int r = 0; r < nrow; ++r) {
      const std::int32_t d = std::min(down[r], from_neighbour_scalar<chessboard>(neighbour, r));
      column[r] = std::min(d, scalar_far);
      target[r] = d >= scalar_far ? infinity : static_cast<double>(d);
    }
    std::swap(column, neighbour);
  }
  return true;
}

// The same passes in doubles, in place, for images whose distances could
// pass the range of the integer passes.
template <typename Check>
bool chamfer_columns_wide(const int* image, int nrow, int ncol, bool chessboard, double* d,
                          Check& check) {
  const R_xlen_t n = nrow;
  const auto take = [&](const double* from, double* column) {
    for (int r = 0; r < nrow; ++r) {
      double v = from[r] + 1.0;
      if (chessboard) {
        if (r > 0) v = std::min(v, from[r - 1] + 1.0);
        if (r + 1 < nrow) v = std::min(v, from[r + 1] + 1.0);
      }
      column[r] = std::min(column[r], v);
    }
  };
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* pixels = image + c * n;
    double* column = d + c * n;
    for (int r = 0; r < nrow; ++r) {
      check.add(pixels[r]);
      column[r] = pixels[r] == 0 ? 0.0 : infinity;
    }
    if (!check.binary()) return false;
    if (c > 0) take(column - n, column);
    for (int r = 1; r < nrow; ++r) column[r] = std::min(column[r], column[r - 1] + 1.0);
  }
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 2; c >= 0; --c) {
    double* column = d + c * n;
    take(column + n, column);
    for (int r = nrow - 2; r >= 0; --r) column[r] = std::min(column[r], column[r + 1] + 1.0);
  }
  return true;
}

template <bool chessboard, typename Check>
bool chamfer_columns_fitting(const int* image, int nrow, int ncol, double* out, Check& check) {
#if defined(VASKO_STREAMING_STORES)
  if (fits<Lanes16>(nrow, ncol)) {
    return chamfer_columns<Lanes16, chessboard>(image, nrow, ncol, out, check);
  }
  if (fits<Lanes32>(nrow, ncol)) {
    return chamfer_columns<Lanes32, chessboard>(image, nrow, ncol, out, check);
  }
#endif
  if (2 * static_cast<std::int64_t>(nrow) + ncol + 8 < scalar_far) {
    return chamfer_columns_scalar<chessboard>(image, nrow, ncol, out, check);
  }
  return chamfer_columns_wide(image, nrow, ncol, chessboard, out, check);
}

template <typename Check>
bool chamfer_distance_checked(const int* pixels, int nrow, int ncol, bool chessboard,
                              double* out, Check& check) {
  if (nrow == 0 || ncol == 0) return true;
  return chessboard ? chamfer_columns_fitting<true>(pixels, nrow, ncol, out, check)
                    : chamfer_columns_fitting<false>(pixels, nrow, ncol, out, check);
}

// Either metric, the values checked or not.
template <bool chessboard>
bool chamfer_metric(const int* pixels, int nrow, int ncol, bool check_values, double* out) {
  vasko::BinaryValues check;
  vasko::NoValueCheck unchecked;
  return check_values ? chamfer_distance_checked(pixels, nrow, ncol, chessboard, out, check)
                      : chamfer_distance_checked(pixels, nrow, ncol, chessboard, out, unchecked);
}

}  // namespace

namespace vasko {

bool cityblock_metric(const int* pixels, int nrow, int ncol, PixelSpacing,
                      bool check_values, double* out) {
  return chamfer_metric<false>(pixels, nrow, ncol, check_values, out);
}

bool chessboard_metric(const int* pixels, int nrow, int ncol, PixelSpacing,
                       bool check_values, double* out) {
  return chamfer_metric<true>(pixels, nrow, ncol, check_values, out);
}

}  // namespace vasko
