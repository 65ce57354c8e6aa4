// The two-pass chamfer transforms of
//   Rosenfeld, A. and Pfaltz, J. L. (1966). Sequential operations in digital
//   picture processing. Journal of the ACM 13(4), 471-494.
// with unit steps, mirrored along the diagonal so that they run down whole
// columns, R's storage order: for these symmetric masks that gives the same
// exact distances as the raster passes along rows. The forward pass takes
// the west column's neighbours (only the west one for city-block), then the
// north neighbour; the backward pass the east column's, then the south one.
//
// Only pixels inside the image count: positions beyond the border are
// neither background nor foreground.
#include "distance/chamfer_distance.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "distance/streaming_stores.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Distances are counted in 32-bit integers, `far` standing for "no
// background yet": sums stay below far + 2 * nrow + ncol, and at or above
// far mean none.
constexpr std::int32_t far = std::int32_t(1) << 30;

// The recurrence down a column, d[r] = min(t[r], d[r - 1] + 1), unrolled is
//   d[r] = r + min over r' <= r of (t[r'] - r'),
// a running minimum, and up a column d[r] = min(t[r], d[r + 1] + 1) is
//   d[r] = min over r' >= r of (t[r'] + r') - r.
// A running minimum is associative, so four rows at a time take it in two
// shifts, and only the carry from one group of four to the next is serial:
// the one-row-at-a-time chain of the literal passes is the slowest part of
// them. Both forms give the same integers.
//
// The forward pass parks its columns in the first half of the result's own
// memory, copied byte-wise. The backward pass goes through the columns from
// right to left and writes result column c, bytes [8 c n, 8 (c + 1) n),
// after reading parked column c, bytes [4 c n, 4 (c + 1) n): the parked
// columns still to come lie below 4 c n <= 8 c n.

#if defined(VASKO_STREAMING_STORES)

inline __m128i min_lanes(__m128i a, __m128i b) {
  const __m128i a_greater = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(a_greater, b), _mm_andnot_si128(a_greater, a));
}

constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();

// Lane i becomes the least of lanes 0 ... i.
inline __m128i running_min_up(__m128i u) {
  u = min_lanes(u, _mm_or_si128(_mm_slli_si128(u, 4), _mm_setr_epi32(top, 0, 0, 0)));
  return min_lanes(u, _mm_or_si128(_mm_slli_si128(u, 8), _mm_setr_epi32(top, top, 0, 0)));
}

// Lane i becomes the least of lanes i ... 3.
inline __m128i running_min_down(__m128i w) {
  w = min_lanes(w, _mm_or_si128(_mm_srli_si128(w, 4), _mm_setr_epi32(0, 0, 0, top)));
  return min_lanes(w, _mm_or_si128(_mm_srli_si128(w, 8), _mm_setr_epi32(0, 0, top, top)));
}

// d = min(t, d of the row above + 1) for a group of four rows, in the
// running-minimum form; `carry` brings the group above's last value and
// takes this group's.
inline __m128i recurrence_down(__m128i t, __m128i rows, __m128i& carry) {
  const __m128i u = min_lanes(running_min_up(_mm_sub_epi32(t, rows)), carry);
  carry = _mm_shuffle_epi32(u, 0xFF);
  return _mm_add_epi32(u, rows);
}

// The same from below: d = min(t, d of the row below + 1).
inline __m128i recurrence_up(__m128i t, __m128i rows, __m128i& carry) {
  const __m128i w = min_lanes(running_min_down(_mm_add_epi32(t, rows)), carry);
  carry = _mm_shuffle_epi32(w, 0x00);
  return _mm_sub_epi32(w, rows);
}

// One step more than the least of a group's neighbours in the previous
// column: the one in the same row and, for chessboard, the two diagonal
// ones.
template <bool chessboard>
inline __m128i from_neighbour_column(const std::int32_t* neighbour, int r) {
  __m128i least = _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbour + r));
  if (chessboard) {
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbour + r - 1));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbour + r + 1));
    least = min_lanes(least, min_lanes(above, below));
  }
  return _mm_add_epi32(least, _mm_set1_epi32(1));
}

// Four values from `from` + r, of which only `count` exist; the others are
// `fill`.
inline __m128i load_group(const std::int32_t* from, int count, std::int32_t fill) {
  if (count >= 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  alignas(16) std::int32_t group[4] = {fill, fill, fill, fill};
  std::memcpy(group, from, static_cast<std::size_t>(count) * sizeof(std::int32_t));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(group));
}

// The parked columns and the results go past the cache
// (distance/streaming_stores.h): both are read again only long after.
inline void stream_group(std::int32_t* to, int count, __m128i values) {
  alignas(16) std::int32_t group[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(group), values);
  vasko::stream_ints(to, group, static_cast<std::size_t>(std::min(count, 4)));
}

// Four distances as doubles, far and above as +Inf.
inline void stream_distances(double* to, int count, __m128i values) {
  const __m128i clamped = min_lanes(values, _mm_set1_epi32(far));
  const __m128d far_value = _mm_set1_pd(static_cast<double>(far));
  const __m128d inf = _mm_set1_pd(infinity);
  const auto finish = [&](__m128d d) {
    const __m128d none = _mm_cmpeq_pd(d, far_value);
    return _mm_or_pd(_mm_andnot_pd(none, d), _mm_and_pd(none, inf));
  };
  alignas(16) double group[4];
  _mm_store_pd(group, finish(_mm_cvtepi32_pd(clamped)));
  _mm_store_pd(group + 2, finish(_mm_cvtepi32_pd(_mm_shuffle_epi32(clamped, 0xEE))));
  vasko::stream_doubles(to, group, static_cast<std::size_t>(std::min(count, 4)));
}

template <bool chessboard>
void chamfer_columns(const int* image, int nrow, int ncol, double* out) {
  const R_xlen_t n = nrow;
  const int groups = (nrow + 3) / 4;
  const int padded = 4 * groups;
  std::int32_t* parked = reinterpret_cast<std::int32_t*>(out);
  // Both column buffers keep `far` in row -1 and in rows nrow ... padded,
  // so that a group's neighbours need no test.
  std::vector<std::int32_t> column_buffer(padded + 2, far), neighbour_buffer(padded + 2, far);
  std::int32_t* column = column_buffer.data() + 1;
  std::int32_t* neighbour = neighbour_buffer.data() + 1;
  const __m128i four = _mm_set1_epi32(4);
  // The finished column becomes the next one's neighbour, its padding rows
  // far again.
  const auto next_column = [&] {
    std::fill(column + nrow, column + padded, far);
    std::swap(column, neighbour);
  };
  const __m128i zero = _mm_setzero_si128();

  for (R_xlen_t c = 0; c < ncol; ++c) {
    const std::int32_t* pixels = reinterpret_cast<const std::int32_t*>(image) + c * n;
    std::int32_t* park = parked + c * n;
    // In the form r + (t - r): the row before row 0 is far.
    __m128i carry = _mm_set1_epi32(far + 1);
    __m128i rows = _mm_setr_epi32(0, 1, 2, 3);
    for (int r = 0; r < padded; r += 4) {
      const int count = nrow - r;
      const __m128i foreground =
          _mm_andnot_si128(_mm_cmpeq_epi32(load_group(pixels + r, count, 0), zero),
                           _mm_set1_epi32(-1));
      // Background is 0 whatever its neighbours are.
      const __m128i t =
          _mm_and_si128(from_neighbour_column<chessboard>(neighbour, r), foreground);
      const __m128i d = recurrence_down(t, rows, carry);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(column + r), d);
      stream_group(park + r, count, d);
      rows = _mm_add_epi32(rows, four);
    }
    next_column();
  }
  // The streamed stores are seen by the reads below.
  vasko::streamed_stores_done();

  std::fill(neighbour, neighbour + padded, far);
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    const std::int32_t* park = parked + c * n;
    double* target = out + c * n;
    // In the form (t + r) - r: the row after the last one is far.
    __m128i carry = _mm_set1_epi32(far + nrow);
    __m128i rows = _mm_add_epi32(_mm_set1_epi32(padded - 4), _mm_setr_epi32(0, 1, 2, 3));
    // Only parked column 0 shares memory with its own results: those of
    // rows r ... r + 3 cover parked rows 2 r ... 2 r + 7, read already.
    for (int r = padded - 4; r >= 0; r -= 4) {
      const int count = nrow - r;
      const __m128i t = min_lanes(load_group(park + r, count, far),
                                  from_neighbour_column<chessboard>(neighbour, r));
      const __m128i d = recurrence_up(t, rows, carry);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(column + r), d);
      stream_distances(target + r, count, d);
      rows = _mm_sub_epi32(rows, four);
    }
    next_column();
  }
  vasko::streamed_stores_done();
}

#else

// The same passes one row at a time.
template <bool chessboard>
std::int32_t from_neighbour_column(const std::int32_t* neighbour, int r) {
  std::int32_t v = neighbour[r];
  if (chessboard) v = std::min({v, neighbour[r - 1], neighbour[r + 1]});
  return v + 1;
}

template <bool chessboard>
void chamfer_columns(const int* image, int nrow, int ncol, double* out) {
  const R_xlen_t n = nrow;
  std::int32_t* parked = reinterpret_cast<std::int32_t*>(out);
  std::vector<std::int32_t> column_buffer(n + 2, far), neighbour_buffer(n + 2, far);
  std::int32_t* column = column_buffer.data() + 1;
  std::int32_t* neighbour = neighbour_buffer.data() + 1;
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* pixels = image + c * n;
    std::int32_t* park = parked + c * n;
    std::int32_t above = far;
    for (int r = 0; r < nrow; ++r) {
      const std::int32_t v =
          std::min(from_neighbour_column<chessboard>(neighbour, r), above + 1);
      above = v & -static_cast<std::int32_t>(pixels[r] != 0);
      column[r] = above;
      park[r] = above;
    }
    std::swap(column, neighbour);
  }
  std::fill(neighbour, neighbour + n, far);
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    const std::int32_t* park = parked + c * n;
    double* target = out + c * n;
    std::int32_t below = far;
    for (int r = nrow - 1; r >= 0; --r) {
      // Element r of parked column 0 shares memory only with results of
      // rows below r / 2, written after it is read.
      below = std::min({park[r], from_neighbour_column<chessboard>(neighbour, r), below + 1});
      column[r] = below;
      target[r] = below >= far ? infinity : static_cast<double>(below);
    }
    std::swap(column, neighbour);
  }
}

#endif

// The same passes in doubles, in place, for images whose distances could
// pass the range of the integer passes.
void chamfer_columns_wide(const int* image, int nrow, int ncol, bool chessboard, double* d) {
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
    for (int r = 0; r < nrow; ++r) column[r] = pixels[r] == 0 ? 0.0 : infinity;
    if (c > 0) take(column - n, column);
    for (int r = 1; r < nrow; ++r) column[r] = std::min(column[r], column[r - 1] + 1.0);
  }
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 2; c >= 0; --c) {
    double* column = d + c * n;
    take(column + n, column);
    for (int r = nrow - 2; r >= 0; --r) column[r] = std::min(column[r], column[r + 1] + 1.0);
  }
}

}  // namespace

namespace vasko {

void chamfer_distance(const ImageMatrix& image, bool chessboard, double* out) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  if (nrow == 0 || ncol == 0) return;
  if (2 * static_cast<std::int64_t>(nrow) + ncol + 8 >= far) {
    chamfer_columns_wide(image.begin(), nrow, ncol, chessboard, out);
  } else if (chessboard) {
    chamfer_columns<true>(image.begin(), nrow, ncol, out);
  } else {
    chamfer_columns<false>(image.begin(), nrow, ncol, out);
  }
}

}  // namespace vasko
