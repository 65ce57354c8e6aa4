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
// pass only needs the smallest position among its own minimizers: a
// candidate before the voxel wins a tie with anything found so far, one
// after it only a strict improvement, and the search goes on while a step
// could still tie (square <= least), not only while it could improve.
//
// Columns: the nearest background column of every row of a slice, by a
// forward and a backward sweep over the columns (the left one on a tie),
// the forward sweep parked in the column result. Rows: down each column,
// eight consecutive rows searched at once in SSE floats. Its squared
// distances go, as floats, into the slice result until the slice pass
// reads them; a value a float does not hold is parked as NaN. Slices:
// blocks of 32 lines at consecutive offsets of a plane, as the distance
// transform's slice pass. A group that needs more than reach_cap steps or
// finds a value at or above the float limit takes the lower envelope in
// doubles, exact there too.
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

// The search at one position of eight lanes, as volume_window::search(),
// also giving each lane's winning step (negative before, positive after,
// 0 for itself) with the smallest position on a tie. Lanes from `valid`
// on take no part (they start at 0). false when a lane needs more than
// reach_cap steps or holds a value neither below `limit` nor +Inf.
inline bool search_nearest(const float* at, std::ptrdiff_t stride, int length,
                           const float* squares, float limit, int valid, float* lowest,
                           int* offset) {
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
  __m128 low0 = _mm_and_ps(_mm_loadu_ps(at), _mm_load_ps(reinterpret_cast<const float*>(masks[valid])));
  __m128 low1 =
      _mm_and_ps(_mm_loadu_ps(at + 4), _mm_load_ps(reinterpret_cast<const float*>(masks[valid]) + 4));
  __m128 off0 = _mm_setzero_ps(), off1 = _mm_setzero_ps();
  const auto select = [](__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
  };
  const auto take = [&](int d) {
    const __m128 square = _mm_set1_ps(squares[d]);
    const __m128 ahead = _mm_set1_ps(static_cast<float>(d));
    const __m128 behind = _mm_set1_ps(-static_cast<float>(d));
    const float* before = at - d * stride;
    const float* after = at + d * stride;
    // After: a strict improvement only; before: a tie too.
    const __m128 a0 = _mm_add_ps(_mm_loadu_ps(after), square);
    const __m128 a1 = _mm_add_ps(_mm_loadu_ps(after + 4), square);
    off0 = select(_mm_cmplt_ps(a0, low0), ahead, off0);
    off1 = select(_mm_cmplt_ps(a1, low1), ahead, off1);
    low0 = _mm_min_ps(low0, a0);
    low1 = _mm_min_ps(low1, a1);
    const __m128 b0 = _mm_add_ps(_mm_loadu_ps(before), square);
    const __m128 b1 = _mm_add_ps(_mm_loadu_ps(before + 4), square);
    off0 = select(_mm_cmple_ps(b0, low0), behind, off0);
    off1 = select(_mm_cmple_ps(b1, low1), behind, off1);
    low0 = _mm_min_ps(low0, b0);
    low1 = _mm_min_ps(low1, b1);
  };
  for (int d = 1;; d += steps_at_once) {
    const __m128 square = _mm_set1_ps(squares[d]);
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
  const __m128 below = _mm_set1_ps(limit);
  const __m128 none = _mm_set1_ps(infinity_f);
  const __m128 exact = _mm_and_ps(_mm_or_ps(_mm_cmplt_ps(low0, below), _mm_cmpeq_ps(low0, none)),
                                  _mm_or_ps(_mm_cmplt_ps(low1, below), _mm_cmpeq_ps(low1, none)));
  _mm_storeu_ps(lowest, low0);
  _mm_storeu_ps(lowest + 4, low1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(offset), _mm_cvttps_epi32(off0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(offset + 4), _mm_cvttps_epi32(off1));
  return _mm_movemask_ps(exact) == 0xF;
#else
  for (int w = 0; w < lanes; ++w) {
    lowest[w] = w < valid ? at[w] : 0.0f;
    offset[w] = 0;
  }
  for (int d = 1;; ++d) {
    const float square = squares[d];
    bool more = false;
    for (int w = 0; w < lanes; ++w) more = more || square <= lowest[w];
    if (!more || d >= length) break;
    if (d > reach_cap) return false;
    for (int w = 0; w < lanes; ++w) {
      const float a = at[w + d * stride] + square;
      if (a < lowest[w]) {
        lowest[w] = a;
        offset[w] = d;
      }
      const float b = at[w - d * stride] + square;
      if (b <= lowest[w]) {
        lowest[w] = b;
        offset[w] = -d;
      }
    }
  }
  for (int w = 0; w < lanes; ++w) {
    if (!(lowest[w] < limit || lowest[w] == infinity_f)) return false;
  }
  return true;
#endif
}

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
  if (shape.size() == 0) return true;
  const R_xlen_t plane = static_cast<R_xlen_t>(rows) * cols;
  const int longest = std::max({rows, cols, slices});
  std::vector<double> row_table(rows), col_table(cols), slice_table(slices);
  for (int d = 0; d < rows; ++d) row_table[d] = along(step.row, d);
  for (int d = 0; d < cols; ++d) col_table[d] = along(step.col, d);
  for (int d = 0; d < slices; ++d) slice_table[d] = along(step.slice, d);
  LowerEnvelope<double> envelope(longest);
  const bool slice_pass = slices > 1;
  alignas(16) float lowest[lanes];
  alignas(16) int offset[lanes];

  // Columns and rows, a slice at a time.
  {
    std::vector<int> last(rows), line(rows);
    // The column's squared distances along the columns, +Inf `padding`
    // positions before and padding + lanes after.
    std::vector<float> heights(static_cast<std::size_t>(rows) + 2 * padding + lanes, infinity_f);
    float* h = heights.data() + padding;
    std::vector<float> g(rows);
    for (int s = 0; s < slices; ++s) {
      const Pixel* slice_pixels = pixels + s * plane;
      int* parked = col + s * plane;
      std::fill(last.begin(), last.end(), -1);
      for (int c = 0; c < cols; ++c) {
        const Pixel* column = slice_pixels + static_cast<R_xlen_t>(c) * rows;
        int* to = parked + static_cast<R_xlen_t>(c) * rows;
        for (int r = 0; r < rows; ++r) {
          last[r] = column[r] == 0 ? c : last[r];
          to[r] = last[r];
        }
      }
      std::fill(last.begin(), last.end(), -1);
      for (int c = cols - 1; c >= 0; --c) {
        const R_xlen_t start = s * plane + static_cast<R_xlen_t>(c) * rows;
        const Pixel* column = pixels + start;
        const int* left = col + start;
        for (int r = 0; r < rows; ++r) {
          const int next = column[r] == 0 ? c : last[r];
          last[r] = next;
          const int to_left = left[r] < 0 ? std::numeric_limits<int>::max() : c - left[r];
          const int to_next = next < 0 ? std::numeric_limits<int>::max() : next - c;
          const int nearest = to_next < to_left ? next : left[r];
          line[r] = nearest;
          h[r] = nearest < 0 ? infinity_f : col_squares[std::abs(c - nearest)];
        }
        int* row_out = row + start;
        int* col_out = col + start;
        bool searched = true;
        for (int r0 = 0; r0 < rows && searched; r0 += lanes) {
          const int valid = std::min(lanes, rows - r0);
          if (!search_nearest(h + r0, 1, rows, row_squares.data(), limit, valid, lowest,
                              offset)) {
            searched = false;
            break;
          }
          for (int w = 0; w < valid; ++w) {
            const int r = r0 + w;
            if (lowest[w] == infinity_f) {
              row_out[r] = col_out[r] = NA_INTEGER;
            } else {
              const int from = r + offset[w];
              row_out[r] = from + 1;
              col_out[r] = line[from] + 1;
            }
            g[r] = lowest[w];
          }
        }
        if (!searched) {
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
                  const float f = static_cast<float>(value);
                  g[r] = static_cast<double>(f) == value ? f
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

  // Slices: slice q of line w at (padding + q) * block_lanes + w.
  std::vector<float> buffer(static_cast<std::size_t>(block_lanes) * (slices + 2 * padding),
                            infinity_f);
  float* slice0 = buffer.data() + padding * block_lanes;
  const std::size_t held = static_cast<std::size_t>(slices) * block_lanes;
  std::vector<int> from_row(held), from_col(held), winner(slices);
  std::vector<double> heights(slices);
  constexpr int block_groups = block_lanes / lanes;
  int line_row[block_lanes], line_col[block_lanes];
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
    for (int q = 0; q < slices; ++q) {
      const R_xlen_t at = p0 + q * plane;
      float* to = slice0 + q * block_lanes;
      std::memcpy(to, slice + at, static_cast<std::size_t>(width) * sizeof(float));
      for (int w = 0; w < width; ++w) {
        if (std::isnan(to[w])) by_envelope[w / lanes] = 1;
      }
      for (int w = width; w < block_lanes; ++w) to[w] = 0.0f;
      std::memcpy(from_row.data() + q * block_lanes, row + at,
                  static_cast<std::size_t>(width) * sizeof(int));
      std::memcpy(from_col.data() + q * block_lanes, col + at,
                  static_cast<std::size_t>(width) * sizeof(int));
    }
    const int groups = (width + lanes - 1) / lanes;
    for (int q = 0; q < slices; ++q) {
      const float* at = slice0 + q * block_lanes;
      const R_xlen_t out = p0 + q * plane;
      for (int k = 0; k < groups; ++k) {
        if (by_envelope[k]) continue;
        if (!search_nearest(at + k * lanes, block_lanes, slices, slice_squares.data(), limit,
                            lanes, lowest, offset)) {
          by_envelope[k] = 1;
          continue;
        }
        const int end = std::min(lanes, width - k * lanes);
        for (int i = 0; i < end; ++i) {
          const int w = k * lanes + i;
          if (lowest[i] == infinity_f) {
            row[out + w] = col[out + w] = slice[out + w] = NA_INTEGER;
          } else {
            const int v = q + offset[i];
            row[out + w] = from_row[v * block_lanes + w];
            col[out + w] = from_col[v * block_lanes + w];
            slice[out + w] = v + 1;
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
          const int nr = from_row[q * block_lanes + w];
          const int nc = from_col[q * block_lanes + w];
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
            row[out] = from_row[v * block_lanes + w];
            col[out] = from_col[v * block_lanes + w];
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
