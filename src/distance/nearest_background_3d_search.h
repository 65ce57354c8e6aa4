// The feature transform of volumes by a search over each voxel's nearest
// candidates along a line, for the spacings in which the distance
// transform's search is exact (squared_distance_3d_window.h): there every
// sum is exact, so the nearest voxels found are the exact minimizers and
// the tie rule is a property of that set, whatever way finds it.
//
// The tie rule (as the envelope path of nearest_background_3d.cpp keeps it):
// of the equally near background voxels, the smallest slice, then the
// smallest row, then the smallest column. The passes run along columns,
// then rows, then slices, the least significant key first, so that each
// pass only needs the smallest position among its own minimizers; the
// searches compare keys that carry the position (see StepKeys), and go on
// while a step could still tie, not only while it could improve.
//
// Columns: the nearest background column of every row of a slice, by a
// forward and a backward sweep over the columns (the left one on a tie),
// the forward sweep parked in the column result. Rows: down each column,
// eight consecutive rows searched at once in SSE floats. Their squared
// distances wait, as floats, in the slice result until the slice pass
// reads them; one a float does not hold is parked as NaN. Slices: blocks
// of 32 lines at consecutive offsets of a plane, as the distance
// transform's slice pass. A group that needs more than reach_cap steps or
// finds a key at or above 2^24 takes the lower envelope in doubles, exact
// there too.
#ifndef VASKO_DISTANCE_NEAREST_BACKGROUND_3D_SEARCH_H
#define VASKO_DISTANCE_NEAREST_BACKGROUND_3D_SEARCH_H

#include "distance/lower_envelope.h"
#include "distance/squared_distance_3d_window.h"
#include "image/image_shape.h"

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vasko {
namespace nearest_search {

using volume_distance::along;
using volume_window::infinity_f;
using volume_window::lanes;
using volume_window::padding;
using volume_window::reach_cap;
using volume_window::steps_at_once;
inline constexpr double infinity = std::numeric_limits<double>::infinity();
inline constexpr int block_lanes = volume_window::block_lanes;

// The squared steps of `spacing` for d = 0 ... count - 1 as floats, or an
// empty table when one of them is not a float exactly.
inline std::vector<float> exact_float_squares(double spacing, int count) {
  std::vector<float> squares(count);
  for (int d = 0; d < count; ++d) {
    const double square = along(spacing, d);
    squares[d] = static_cast<float>(square);
    if (static_cast<double>(squares[d]) != square) return {};
  }
  return squares;
}

// The searches compare keys: a squared distance in units of 4^-k (k of
// volume_window::dyadic_exponent(), so a whole number V), times 512, plus
// 256 + the step from the voxel to the candidate (-132 ... 132). The least
// key is the least distance and, among equal ones, the smallest position:
// the tie rule in one float minimum. Keys are exact below 2^24, that is
// for V below 2^15; a search whose least key is higher goes to the
// envelope. The heights the searches read are V * 512 (+Inf for none).
inline constexpr int code_bits = 9;
inline constexpr int code_zero = 1 << (code_bits - 1);
inline constexpr float key_limit = 16777216.0f;  // 2^24

// What a step of d adds to a height, before and after the voxel, and the
// least key (d^2 alone) at which a step of d can no longer tie.
struct StepKeys {
  std::vector<float> before, after, stop;
  StepKeys(double spacing, double scale) : before(reach), after(reach), stop(reach) {
    for (int d = 0; d < reach; ++d) {
      const double square = along(spacing, d) * scale;
      before[d] = static_cast<float>(square + (code_zero - d));
      after[d] = static_cast<float>(square + (code_zero + d));
      stop[d] = static_cast<float>(square);
    }
  }
  static constexpr int reach = reach_cap + steps_at_once + 1;
};

// The search at one position of eight lanes, as volume_window::search(),
// in keys: writes each lane's least height found (V * 512, +Inf for none)
// and its winning step (negative before, positive after, 0 for itself),
// the smallest position on a tie. Lanes from `valid` on take no part (they
// start at 0). false when a lane needs more than reach_cap steps or its
// least key is neither below key_limit nor +Inf.
#if defined(__GNUC__)
#define VASKO_NEAREST_INLINE __attribute__((always_inline)) inline
#else
#define VASKO_NEAREST_INLINE inline
#endif

// Inlined at both calls: about 4 % of the time on 256^3 volumes.
VASKO_NEAREST_INLINE bool search_nearest(const float* at, std::ptrdiff_t stride, int length,
                                         const StepKeys& keys, int valid, float* lowest,
                                         int* offset) {
  const float* before_keys = keys.before.data();
  const float* after_keys = keys.after.data();
  const float* stop = keys.stop.data();
#if defined(__SSE2__)
  alignas(16) static const std::uint32_t masks[9][8] = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {~0u, 0, 0, 0, 0, 0, 0, 0},
      {~0u, ~0u, 0, 0, 0, 0, 0, 0},
      {~0u, ~0u, ~0u, 0, 0, 0, 0, 0},
      {~0u, ~0u, ~0u, ~0u, 0, 0, 0, 0},
      {~0u, ~0u, ~0u, ~0u, ~0u, 0, 0, 0},
      {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 0, 0},
      {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 0},
      {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u}};
  const float* mask = reinterpret_cast<const float*>(masks[valid]);
  const __m128 own = _mm_set1_ps(static_cast<float>(code_zero));
  __m128 low0 = _mm_and_ps(_mm_add_ps(_mm_loadu_ps(at), own), _mm_load_ps(mask));
  __m128 low1 = _mm_and_ps(_mm_add_ps(_mm_loadu_ps(at + 4), own), _mm_load_ps(mask + 4));
  const auto take = [&](int d) {
    const __m128 b = _mm_set1_ps(before_keys[d]);
    const __m128 a = _mm_set1_ps(after_keys[d]);
    const float* before = at - d * stride;
    const float* after = at + d * stride;
    low0 = _mm_min_ps(low0, _mm_min_ps(_mm_add_ps(_mm_loadu_ps(before), b),
                                       _mm_add_ps(_mm_loadu_ps(after), a)));
    low1 = _mm_min_ps(low1, _mm_min_ps(_mm_add_ps(_mm_loadu_ps(before + 4), b),
                                       _mm_add_ps(_mm_loadu_ps(after + 4), a)));
  };
  for (int d = 1;; d += steps_at_once) {
    const __m128 square = _mm_set1_ps(stop[d]);
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmple_ps(square, low0), _mm_cmple_ps(square, low1))) == 0 ||
        d >= length) {
      break;
    }
    if (d > reach_cap) return false;
    take(d);
    take(d + 1);
    take(d + 2);
    take(d + 3);
  }
  const __m128 below = _mm_set1_ps(key_limit);
  const __m128 none = _mm_set1_ps(infinity_f);
  const __m128 missing0 = _mm_cmpeq_ps(low0, none);
  const __m128 missing1 = _mm_cmpeq_ps(low1, none);
  const __m128 exact = _mm_and_ps(_mm_or_ps(_mm_cmplt_ps(low0, below), missing0),
                                  _mm_or_ps(_mm_cmplt_ps(low1, below), missing1));
  const __m128i codes = _mm_set1_epi32((1 << code_bits) - 1);
  const __m128i zero_code = _mm_set1_epi32(code_zero);
  const auto decode = [&](__m128 key, __m128 missing, float* to, int* step) {
    const __m128i whole = _mm_cvttps_epi32(key);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(step),
                     _mm_sub_epi32(_mm_and_si128(whole, codes), zero_code));
    const __m128 height = _mm_cvtepi32_ps(_mm_andnot_si128(codes, whole));
    _mm_storeu_ps(to, _mm_or_ps(_mm_and_ps(missing, none), _mm_andnot_ps(missing, height)));
  };
  decode(low0, missing0, lowest, offset);
  decode(low1, missing1, lowest + 4, offset + 4);
  return _mm_movemask_ps(exact) == 0xF;
#else
  float low[lanes];
  for (int w = 0; w < lanes; ++w) low[w] = w < valid ? at[w] + code_zero : 0.0f;
  for (int d = 1;; ++d) {
    bool more = false;
    for (int w = 0; w < lanes; ++w) more = more || stop[d] <= low[w];
    if (!more || d >= length) break;
    if (d > reach_cap) return false;
    for (int w = 0; w < lanes; ++w) {
      low[w] = std::min(low[w], std::min(at[w - d * stride] + before_keys[d],
                                         at[w + d * stride] + after_keys[d]));
    }
  }
  bool exact = true;
  for (int w = 0; w < lanes; ++w) {
    if (low[w] == infinity_f) {
      lowest[w] = infinity_f;
      offset[w] = 0;
      continue;
    }
    if (!(low[w] < key_limit)) exact = false;
    const int whole = static_cast<int>(low[w]);
    offset[w] = (whole & ((1 << code_bits) - 1)) - code_zero;
    lowest[w] = static_cast<float>(whole & ~((1 << code_bits) - 1));
  }
  return exact;
#endif
}

#if defined(__SSE2__)
// Lanes of all ones where the four voxels from `at` are background (0).
inline __m128i background4(const int* at) {
  return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                         _mm_setzero_si128());
}
inline __m128i background4(const Rbyte* at) {
  int four;
  std::memcpy(&four, at, sizeof four);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide =
      _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
  return _mm_cmpeq_epi32(wide, zero);
}
inline __m128i background4(const double* at) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d low = _mm_cmpeq_pd(_mm_loadu_pd(at), zero);
  const __m128d high = _mm_cmpeq_pd(_mm_loadu_pd(at + 2), zero);
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline __m128i select_epi32(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
#endif

// The feature transform into row, col and slice (1-based, NA without
// background), or false, with nothing written, when the spacing does not
// keep the search exact.
template <typename Pixel>
bool nearest_background_by_search(const Pixel* pixels, const ImageShape& shape,
                                  const PixelSpacing& step, int* row, int* col, int* slice) {
  const int rows = shape.rows, cols = shape.cols, slices = shape.slices;
  float limit = 0.0f;
  if (!volume_window::exact_search(shape, step, limit)) return false;
  const int reach = reach_cap + steps_at_once + 1;
  const std::vector<float> col_squares = exact_float_squares(step.col, std::max(cols, 1));
  const std::vector<float> row_squares = exact_float_squares(step.row, std::max(rows, reach));
  const std::vector<float> slice_squares = exact_float_squares(step.slice, reach);
  if (col_squares.empty() || row_squares.empty() || slice_squares.empty()) return false;
  // Heights and keys in units of 4^-k, times 512 (a power of two: exact).
  int exponent = 0;
  for (const double spacing : {step.row, step.col, step.slice}) {
    exponent = std::max(exponent, volume_window::dyadic_exponent(spacing));
  }
  const double scale = std::ldexp(1.0, 2 * exponent + code_bits);
  const float scale_f = static_cast<float>(scale);
  const StepKeys row_keys(step.row, scale), slice_keys(step.slice, scale);
  // The sweeps along the columns square (spacing * steps) in floats: the
  // same values where the table holds them exactly.
  const float col_step = static_cast<float>(step.col);
  for (int d = 0; d < cols; ++d) {
    const float product = col_step * static_cast<float>(d);
    if (product * product != col_squares[d]) return false;
  }
  if (shape.size() == 0) return true;
  const R_xlen_t plane = static_cast<R_xlen_t>(rows) * cols;
  const int longest = std::max({rows, cols, slices});
  std::vector<double> row_table(rows), col_table(cols), slice_table(slices);
  for (int d = 0; d < rows; ++d) row_table[d] = along(step.row, d);
  for (int d = 0; d < cols; ++d) col_table[d] = along(step.col, d);
  for (int d = 0; d < slices; ++d) slice_table[d] = along(step.slice, d);
  LowerEnvelope<double> envelope(longest);
  const bool slice_pass = slices > 1;

  // Columns and rows, a slice at a time.
  {
    std::vector<int> last(rows), line(rows);
    // The column's squared distances along the columns, +Inf `padding`
    // positions before and padding + lanes after.
    std::vector<float> heights(static_cast<std::size_t>(rows) + 2 * padding + lanes, infinity_f);
    float* h = heights.data() + padding;
    // The column's least values and winning steps, whole groups of lanes.
    std::vector<float> g(static_cast<std::size_t>(rows) + lanes);
    std::vector<int> steps(g.size());
    for (int s = 0; s < slices; ++s) {
      const Pixel* slice_pixels = pixels + s * plane;
      int* parked = col + s * plane;
      std::fill(last.begin(), last.end(), -1);
      for (int c = 0; c < cols; ++c) {
        const Pixel* column = slice_pixels + static_cast<R_xlen_t>(c) * rows;
        int* to = parked + static_cast<R_xlen_t>(c) * rows;
        int r = 0;
#if defined(__SSE2__)
        const __m128i here = _mm_set1_epi32(c);
        for (; r + 4 <= rows; r += 4) {
          __m128i* at = reinterpret_cast<__m128i*>(last.data() + r);
          const __m128i seen = select_epi32(background4(column + r), here, _mm_loadu_si128(at));
          _mm_storeu_si128(at, seen);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(to + r), seen);
        }
#endif
        for (; r < rows; ++r) {
          last[r] = column[r] == 0 ? c : last[r];
          to[r] = last[r];
        }
      }
      std::fill(last.begin(), last.end(), -1);
      for (int c = cols - 1; c >= 0; --c) {
        const R_xlen_t start = s * plane + static_cast<R_xlen_t>(c) * rows;
        const Pixel* column = pixels + start;
        const int* left = col + start;
        int r = 0;
#if defined(__SSE2__)
        {
          const __m128i here = _mm_set1_epi32(c);
          const __m128i none = _mm_set1_epi32(-1);
          const __m128i far = _mm_set1_epi32(std::numeric_limits<int>::max());
          const __m128 step4 = _mm_set1_ps(col_step);
          const __m128 inf4 = _mm_set1_ps(infinity_f);
          for (; r + 4 <= rows; r += 4) {
            __m128i* last_at = reinterpret_cast<__m128i*>(last.data() + r);
            const __m128i next = select_epi32(background4(column + r), here, _mm_loadu_si128(last_at));
            _mm_storeu_si128(last_at, next);
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + r));
            const __m128i to_left =
                select_epi32(_mm_cmpeq_epi32(before, none), far, _mm_sub_epi32(here, before));
            const __m128i to_next =
                select_epi32(_mm_cmpeq_epi32(next, none), far, _mm_sub_epi32(next, here));
            const __m128i nearer = _mm_cmplt_epi32(to_next, to_left);
            const __m128i nearest = select_epi32(nearer, next, before);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line.data() + r), nearest);
            const __m128 steps =
                _mm_mul_ps(step4, _mm_cvtepi32_ps(select_epi32(nearer, to_next, to_left)));
            const __m128 square = _mm_mul_ps(_mm_mul_ps(steps, steps), _mm_set1_ps(scale_f));
            const __m128 missing = _mm_castsi128_ps(_mm_cmpeq_epi32(nearest, none));
            _mm_storeu_ps(h + r, _mm_or_ps(_mm_and_ps(missing, inf4), _mm_andnot_ps(missing, square)));
          }
        }
#endif
        for (; r < rows; ++r) {
          const int next = column[r] == 0 ? c : last[r];
          last[r] = next;
          const int to_left = left[r] < 0 ? std::numeric_limits<int>::max() : c - left[r];
          const int to_next = next < 0 ? std::numeric_limits<int>::max() : next - c;
          const int nearest = to_next < to_left ? next : left[r];
          line[r] = nearest;
          h[r] = nearest < 0 ? infinity_f : col_squares[std::abs(c - nearest)] * scale_f;
        }
        int* row_out = row + start;
        int* col_out = col + start;
        bool searched = true;
        for (int r0 = 0; r0 < rows; r0 += lanes) {
          if (!search_nearest(h + r0, 1, rows, row_keys,
                              std::min(lanes, rows - r0), g.data() + r0, steps.data() + r0)) {
            searched = false;
            break;
          }
        }
        if (searched) {
          int r = 0;
#if defined(__SSE2__)
          // The row and column where the voxel's own row wins; the others
          // one by one.
          const __m128i na = _mm_set1_epi32(NA_INTEGER);
          const __m128i one = _mm_set1_epi32(1);
          const __m128 inf4 = _mm_set1_ps(infinity_f);
          for (; r + 4 <= rows; r += 4) {
            const __m128i none = _mm_castps_si128(_mm_cmpeq_ps(_mm_loadu_ps(g.data() + r), inf4));
            const __m128i step4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps.data() + r));
            const __m128i here = _mm_add_epi32(_mm_set_epi32(r + 3, r + 2, r + 1, r), one);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row_out + r),
                             select_epi32(none, na, _mm_add_epi32(here, step4)));
            const int moved = _mm_movemask_ps(_mm_castsi128_ps(
                _mm_andnot_si128(none, _mm_xor_si128(_mm_cmpeq_epi32(step4, _mm_setzero_si128()),
                                                     _mm_set1_epi32(-1)))));
            if (moved == 0) {
              const __m128i own = _mm_add_epi32(
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + r)), one);
              _mm_storeu_si128(reinterpret_cast<__m128i*>(col_out + r), select_epi32(none, na, own));
            } else {
              for (int i = r; i < r + 4; ++i) {
                const bool missing = g[i] == infinity_f;
                col_out[i] = missing ? NA_INTEGER : line[missing ? i : i + steps[i]] + 1;
              }
            }
          }
#endif
          for (; r < rows; ++r) {
            const bool none = g[r] == infinity_f;
            const int from = none ? r : r + steps[r];
            row_out[r] = none ? NA_INTEGER : from + 1;
            col_out[r] = none ? NA_INTEGER : line[from] + 1;
          }
        } else {
          // The whole column by the envelope, in doubles.
          lower_envelope(
              SquaresTable{row_table.data()}, 0, rows,
              [&](int q) { return line[q] < 0 ? infinity : col_table[std::abs(c - line[q])]; },
              envelope, [&](int r, double value, int from) {
                if (from < 0) {
                  row_out[r] = col_out[r] = NA_INTEGER;
                  g[r] = infinity_f;
                } else {
                  row_out[r] = from + 1;
                  col_out[r] = line[from] + 1;
                  const double height = value * scale;
                  const float f = static_cast<float>(height);
                  g[r] = static_cast<double>(f) == height ? f
                                                          : std::numeric_limits<float>::quiet_NaN();
                }
              });
        }
        if (slice_pass) {
          std::memcpy(slice + start, g.data(), static_cast<std::size_t>(rows) * sizeof(float));
        } else {
          for (int r = 0; r < rows; ++r) slice[start + r] = row_out[r] == NA_INTEGER ? NA_INTEGER : 1;
        }
      }
    }
  }
  if (!slice_pass) return true;

  // Slices: slice q of line w at (padding + q) * block_lanes + w. The
  // squared distances are copied whole; the in-plane rows and columns of a
  // block's slice only when a voxel takes them from there or before one of
  // its voxels takes another slice's, so that every read sees the in-plane
  // voxels. Where a voxel's own slice wins, its row and column stay as they
  // are: on sparse shapes most of those two results is neither read nor
  // written again.
  std::vector<float> buffer(static_cast<std::size_t>(block_lanes) * (slices + 2 * padding),
                            infinity_f);
  float* slice0 = buffer.data() + padding * block_lanes;
  const std::size_t held = static_cast<std::size_t>(slices) * block_lanes;
  std::vector<int> from_row(held), from_col(held);
  std::vector<char> copied(slices);
  std::vector<int> winner(slices), line_rows(slices), line_cols(slices);
  std::vector<double> heights(slices);
  constexpr int block_groups = block_lanes / lanes;
  int line_row[block_lanes], line_col[block_lanes];
  alignas(16) float block_lowest[block_lanes];
  alignas(16) int block_steps[block_lanes];
  for (R_xlen_t p0 = 0; p0 < plane; p0 += block_lanes) {
    const int width = static_cast<int>(std::min<R_xlen_t>(block_lanes, plane - p0));
    {
      int r = static_cast<int>(p0 % rows), c = static_cast<int>(p0 / rows);
      for (int w = 0; w < width; ++w) {
        line_row[w] = r;
        line_col[w] = c;
        if (++r == rows) {
          r = 0;
          ++c;
        }
      }
    }
    char by_envelope[block_groups] = {};
    // Foreground voxels of the block, counted in fours.
    int foreground = 0;
    for (int q = 0; q < slices; ++q) {
      const R_xlen_t at = p0 + q * plane;
      float* to = slice0 + q * block_lanes;
      std::memcpy(to, slice + at, static_cast<std::size_t>(width) * sizeof(float));
      int w = 0;
#if defined(__SSE2__)
      // The next block's lines, a plane apart, while this one is searched:
      // the hardware does not follow such strides.
      if (p0 + 2 * block_lanes <= plane) {
        const char* next = reinterpret_cast<const char*>(slice + at + block_lanes);
        for (int b = 0; b < block_lanes * 4; b += 64) _mm_prefetch(next + b, _MM_HINT_T0);
      }
      for (; w + 4 <= width; w += 4) {
        const __m128 four = _mm_loadu_ps(to + w);
        if (_mm_movemask_ps(_mm_cmpunord_ps(four, four)) != 0) by_envelope[w / lanes] = 1;
        foreground += _mm_movemask_ps(_mm_cmpneq_ps(four, _mm_setzero_ps())) != 0;
      }
#endif
      for (; w < width; ++w) {
        if (std::isnan(to[w])) by_envelope[w / lanes] = 1;
        foreground += to[w] != 0.0f;
      }
      for (int w = width; w < block_lanes; ++w) to[w] = 0.0f;
    }
    // Mostly background: copy the rows and columns where needed; else all.
    const bool sparse = 8 * foreground < slices * ((width + 3) / 4);
    std::fill(copied.begin(), copied.end(), sparse ? 0 : 1);
    const auto copy = [&](int q) {
      copied[q] = 1;
#if defined(__SSE2__)
      if (p0 + 2 * block_lanes <= plane) {
        const char* next_row = reinterpret_cast<const char*>(row + p0 + q * plane + block_lanes);
        const char* next_col = reinterpret_cast<const char*>(col + p0 + q * plane + block_lanes);
        for (int b = 0; b < block_lanes * 4; b += 64) {
          _mm_prefetch(next_row + b, _MM_HINT_T0);
          _mm_prefetch(next_col + b, _MM_HINT_T0);
        }
      }
#endif
      std::memcpy(from_row.data() + q * block_lanes, row + p0 + q * plane,
                  static_cast<std::size_t>(width) * sizeof(int));
      std::memcpy(from_col.data() + q * block_lanes, col + p0 + q * plane,
                  static_cast<std::size_t>(width) * sizeof(int));
    };
    if (!sparse) {
      for (int q = 0; q < slices; ++q) copy(q);
    }
    const int groups = (width + lanes - 1) / lanes;
    for (int q = 0; q < slices; ++q) {
      const float* at = slice0 + q * block_lanes;
      const R_xlen_t out = p0 + q * plane;
      for (int k = 0; k < groups; ++k) {
        if (by_envelope[k]) continue;
        if (!search_nearest(at + k * lanes, block_lanes, slices, slice_keys,
                            lanes, block_lowest + k * lanes, block_steps + k * lanes)) {
          by_envelope[k] = 1;
          continue;
        }
        const int end = std::min(lanes, width - k * lanes);
        if (!sparse) {
          for (int w = k * lanes; w < k * lanes + end; ++w) {
            const bool none = block_lowest[w] == infinity_f;
            const int v = none ? q : q + block_steps[w];
            const int from = v * block_lanes + w;
            row[out + w] = none ? NA_INTEGER : from_row[from];
            col[out + w] = none ? NA_INTEGER : from_col[from];
            slice[out + w] = none ? NA_INTEGER : v + 1;
          }
          continue;
        }
#if defined(__SSE2__)
        if (end == lanes) {
          // The slice of all eight at once, then the voxels that move.
          const __m128i na = _mm_set1_epi32(NA_INTEGER);
          const __m128i own = _mm_set1_epi32(q + 1);
          const __m128 inf4 = _mm_set1_ps(infinity_f);
          int moved = 0;
          for (int half = 0; half < 2; ++half) {
            const int w = k * lanes + 4 * half;
            const __m128i none =
                _mm_castps_si128(_mm_cmpeq_ps(_mm_load_ps(block_lowest + w), inf4));
            const __m128i step4 = _mm_load_si128(reinterpret_cast<const __m128i*>(block_steps + w));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slice + out + w),
                             select_epi32(none, na, _mm_add_epi32(own, step4)));
            moved |= _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(
                         none, _mm_xor_si128(_mm_cmpeq_epi32(step4, _mm_setzero_si128()),
                                             _mm_set1_epi32(-1)))))
                     << (4 * half);
          }
          if (moved != 0 && !copied[q]) copy(q);
          while (moved != 0) {
            const int w = k * lanes + __builtin_ctz(moved);
            moved &= moved - 1;
            const int v = q + block_steps[w];
            if (!copied[v]) copy(v);
            row[out + w] = from_row[v * block_lanes + w];
            col[out + w] = from_col[v * block_lanes + w];
          }
          continue;
        }
#endif
        for (int w = k * lanes; w < k * lanes + end; ++w) {
          // No voxel at all: the row and column are NA already.
          const bool none = block_lowest[w] == infinity_f;
          const int v = q + block_steps[w];
          slice[out + w] = none ? NA_INTEGER : v + 1;
          if (!none && v != q) {
            if (!copied[q]) copy(q);
            if (!copied[v]) copy(v);
            row[out + w] = from_row[v * block_lanes + w];
            col[out + w] = from_col[v * block_lanes + w];
          }
        }
      }
    }
    for (int k = 0; k < groups; ++k) {
      if (!by_envelope[k]) continue;
      const int end = std::min(lanes, width - k * lanes);
      for (int i = 0; i < end; ++i) {
        const int w = k * lanes + i;
        // The squared in-plane distances again from the voxels found, in
        // doubles, as the envelope path sums them.
        for (int q = 0; q < slices; ++q) {
          // A slice the search wrote to was copied first.
          const int nr = line_rows[q] =
              copied[q] ? from_row[q * block_lanes + w] : row[p0 + w + q * plane];
          const int nc = line_cols[q] =
              copied[q] ? from_col[q * block_lanes + w] : col[p0 + w + q * plane];
          heights[q] = nr == NA_INTEGER ? infinity
                                        : row_table[std::abs(line_row[w] + 1 - nr)] +
                                              col_table[std::abs(line_col[w] + 1 - nc)];
        }
        lower_envelope(
            SquaresTable{slice_table.data()}, 0, slices, [&](int q) { return heights[q]; },
            envelope, [&](int q, double, int v) { winner[q] = v; });
        for (int q = 0; q < slices; ++q) {
          const R_xlen_t out = p0 + q * plane + w;
          const int v = winner[q];
          if (v < 0) {
            row[out] = col[out] = slice[out] = NA_INTEGER;
          } else {
            row[out] = line_rows[v];
            col[out] = line_cols[v];
            slice[out] = v + 1;
          }
        }
      }
    }

  }
  return true;
}

}  // namespace nearest_search
}  // namespace vasko

#endif  // VASKO_DISTANCE_NEAREST_BACKGROUND_3D_SEARCH_H
