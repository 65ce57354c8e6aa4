// The squared distances of volumes by a search over a small window, for
// spacings in which every sum the envelope forms is exact (whole numbers,
// halves, quarters ... of small size): there the envelope finds the exact
// minimum of (spacing * (q - v))^2 + g(v) over the line, and so does the
// plain search below, bit for bit.
//
// The search at q tries the steps d = 1, 2, ... to both sides and stops as
// soon as (spacing * d)^2 is no lower than the least value found, since no
// voxel farther away can give less. Most voxels of real shapes lie a few
// steps from the background, so the search is short, and it runs on eight
// neighbouring lines at once, in two SSE vectors of floats (exact for
// these values below 2^24 times the unit of the spacing). A group of lines
// that needs more than `reach_cap` steps, holds a value that a float does
// not carry exactly, or finds a least value above that, goes to the
// envelope instead (squared_distance_3d_envelope.h), for the whole line.
// On blobs whose distances reach 40 voxels the search still costs less
// than the envelope, hence the wide reach.
//
// The row pass and the column pass run one slice at a time: the row pass
// writes the slice's squared row distances (by runs of foreground, each
// voxel taking the nearer end) as floats into a buffer laid out as the
// slice itself, and the column pass reads its lines across that
// buffer, eight rows at a time, and writes the result's slice once. The
// slice pass copies blocks of 32 lines (four cache lines for every slice)
// into a buffer of floats and writes the result in place.
#ifndef VASKO_DISTANCE_SQUARED_DISTANCE_3D_WINDOW_H
#define VASKO_DISTANCE_SQUARED_DISTANCE_3D_WINDOW_H

#include "distance/squared_distance_3d_envelope.h"
#include "image/image_shape.h"

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vasko {
namespace volume_window {

using volume_distance::along;
using volume_distance::infinity;

// Steps searched before a group of lines goes to the envelope.
inline constexpr int reach_cap = 128;
// The search takes four steps between its checks: the last ones may be
// more than needed, which changes nothing, since every value they add
// belongs to the line or is +Inf.
inline constexpr int steps_at_once = 4;
// Positions of +Inf before and after each line in the buffers, as far as
// the last step after a check at reach_cap.
inline constexpr int padding = reach_cap + steps_at_once - 1;
// Lines searched together: two vectors of four floats.
inline constexpr int lanes = 8;
// Lines copied at a time by the slice pass.
inline constexpr int block_lanes = 32;
inline constexpr float infinity_f = std::numeric_limits<float>::infinity();

// The smallest k <= 8 with spacing * 2^k a whole number below 2^20, or -1.
inline int dyadic_exponent(double spacing) {
  for (int k = 0; k <= 8; ++k) {
    const double scaled = std::ldexp(spacing, k);
    if (scaled > 1048576.0) return -1;
    if (scaled == std::floor(scaled)) return k;
  }
  return -1;
}

// Whether the search gives the envelope's bits on this shape and spacing:
// every squared step, height, key and cross product of the envelope
// (squared_distance_3d_envelope.h) is a multiple of 4^-k below 2^53 times
// that, so exact in doubles, and the squared steps along the rows are exact
// in floats. Sets `limit` to 2^24 times 4^-k: every such multiple up to it
// is a float, so a least value found below it is exact, since the sum that
// gives it is, and every other sum rounds to no less.
inline bool exact_search(const ImageShape& shape, const PixelSpacing& step, float& limit) {
  int k = 0;
  for (const double s : {step.row, step.col, step.slice}) {
    const int ks = dyadic_exponent(s);
    if (ks < 0) return false;
    k = std::max(k, ks);
  }
  const double longest = std::max({shape.rows, shape.cols, shape.slices, 1});
  const double highest = along(step.row, shape.rows) + along(step.col, shape.cols) +
                         along(step.slice, shape.slices);
  if (4.0 * highest * longest * std::ldexp(1.0, 2 * k) > std::ldexp(1.0, 53)) return false;
  limit = std::ldexp(1.0f, 24 - 2 * k);
  for (int d = 0; d < shape.rows; ++d) {
    const double square = along(step.row, d);
    if (static_cast<double>(static_cast<float>(square)) != square) return false;
  }
  for (const double s : {step.col, step.slice}) {
    for (int d = 0; d <= reach_cap + steps_at_once; ++d) {
      const double square = along(s, d);
      if (static_cast<double>(static_cast<float>(square)) != square) return false;
    }
  }
  return true;
}

// The squared steps (spacing * d)^2 for d = 0 ... reach_cap + steps_at_once,
// as floats.
inline std::vector<float> float_squares(double spacing) {
  std::vector<float> squares(reach_cap + steps_at_once + 1);
  for (int d = 0; d <= reach_cap + steps_at_once; ++d) {
    squares[d] = static_cast<float>(along(spacing, d));
  }
  return squares;
}

// The search at one position of eight lines: `at` points to their eight
// values at that position, `stride` floats from one position to the next,
// with +Inf for `padding` positions before and after the line of `length`.
// Writes the least values to lowest[0 ... 7]; false when they need more
// than reach_cap steps or one of them is neither below `limit` nor +Inf.
inline bool search(const float* at, std::ptrdiff_t stride, int length, const float* squares,
                   float limit, float* lowest) {
#if defined(__SSE2__)
  __m128 low0 = _mm_loadu_ps(at);
  __m128 low1 = _mm_loadu_ps(at + 4);
  // One step to both sides, for the eight lines.
  const auto take = [&](int d) {
    const __m128 square = _mm_set1_ps(squares[d]);
    const float* before = at - d * stride;
    const float* after = at + d * stride;
    low0 = _mm_min_ps(low0, _mm_add_ps(_mm_min_ps(_mm_loadu_ps(before), _mm_loadu_ps(after)),
                                       square));
    low1 = _mm_min_ps(low1, _mm_add_ps(_mm_min_ps(_mm_loadu_ps(before + 4),
                                                  _mm_loadu_ps(after + 4)),
                                       square));
  };
  for (int d = 1;; d += steps_at_once) {
    const __m128 square = _mm_set1_ps(squares[d]);
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(square, low0), _mm_cmplt_ps(square, low1))) == 0 ||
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
  return _mm_movemask_ps(exact) == 0xF;
#else
  for (int w = 0; w < lanes; ++w) lowest[w] = at[w];
  for (int d = 1;; ++d) {
    const float square = squares[d];
    bool more = false;
    for (int w = 0; w < lanes; ++w) more = more || square < lowest[w];
    if (!more || d >= length) break;
    if (d > reach_cap) return false;
    for (int w = 0; w < lanes; ++w) {
      lowest[w] = std::min(lowest[w], std::min(at[w - d * stride], at[w + d * stride]) + square);
    }
  }
  for (int w = 0; w < lanes; ++w) {
    if (!(lowest[w] < limit || lowest[w] == infinity_f)) return false;
  }
  return true;
#endif
}

// count (<= 8) least values as doubles at `to`, rooted when `roots`.
inline void store_lowest(const float* lowest, int count, bool roots, double* to) {
#if defined(__SSE2__)
  if (count == lanes) {
    const __m128 low0 = _mm_loadu_ps(lowest);
    const __m128 low1 = _mm_loadu_ps(lowest + 4);
    __m128d v[4] = {_mm_cvtps_pd(low0), _mm_cvtps_pd(_mm_movehl_ps(low0, low0)),
                    _mm_cvtps_pd(low1), _mm_cvtps_pd(_mm_movehl_ps(low1, low1))};
    for (int i = 0; i < 4; ++i) {
      if (roots) v[i] = _mm_sqrt_pd(v[i]);
      _mm_storeu_pd(to + 2 * i, v[i]);
    }
    return;
  }
#endif
  for (int w = 0; w < count; ++w) {
    const double value = lowest[w];
    to[w] = roots ? std::sqrt(value) : value;
  }
}

// `count` (<= 8) neighbouring lines of `length` by the envelope: value(q, w)
// gives line w's value at position q, written back through at(q) + w, the
// lines gathered and written a position at a time, rooted when `roots`.
// `g` and `line` hold lanes * length doubles.
template <typename Value, typename At>
inline void envelope_lines(int count, int length, Value value, At at, const double* squares,
                           volume_distance::Envelope& e, double* g, double* line, bool roots) {
  for (int q = 0; q < length; ++q) {
    for (int w = 0; w < count; ++w) g[w * length + q] = value(q, w);
  }
  for (int w = 0; w < count; ++w) {
    volume_distance::transform_line(g + w * length, length, squares, e, line + w * length);
  }
  for (int q = 0; q < length; ++q) {
    double* to = at(q);
    for (int w = 0; w < count; ++w) {
      const double v = line[w * length + q];
      to[w] = roots ? std::sqrt(v) : v;
    }
  }
}

// The squared distance to the nearest background voxel of one column
// (`rows` voxels from `column`) as floats from `squares_f` (+Inf without
// background), by runs: each run of foreground takes the nearer of the
// background voxels at its ends.
template <typename Pixel>
inline void row_line(const Pixel* column, int rows, const float* squares_f, float* to) {
  int before = -1;  // the last background voxel, -1 for none yet
  int r = 0;
  while (r < rows) {
    if (column[r] == 0) {
      to[r] = 0.0f;
      before = r++;
      continue;
    }
    int after = r;
    while (after < rows && column[after] != 0) ++after;
    if (after == rows) {
      if (before < 0) {
        std::fill(to + r, to + rows, infinity_f);
      } else {
        for (int q = r; q < rows; ++q) to[q] = squares_f[q - before];
      }
    } else if (before < 0) {
      for (int q = r; q < after; ++q) to[q] = squares_f[after - q];
    } else {
      // On a tie the distance is the same from either side.
      for (int q = r; q < after; ++q) to[q] = squares_f[std::min(q - before, after - q)];
    }
    r = after;
  }
}

}  // namespace volume_window

// volume_distances() by the search where it is exact (exact_search()),
// else by the envelope.
template <typename Pixel>
void volume_distances_by_search(const Pixel* pixels, const ImageShape& shape,
                                const PixelSpacing& step, double* out, bool square_roots) {
  using namespace volume_window;
  if (shape.size() == 0) return;
  float limit = 0.0f;
  if (!exact_search(shape, step, limit)) {
    volume_distances_by_envelope(pixels, shape, step, out, square_roots);
    return;
  }
  const int rows = shape.rows, cols = shape.cols, slices = shape.slices;
  const R_xlen_t plane = static_cast<R_xlen_t>(rows) * cols;
  const bool slice_pass = slices > 1;
  const int longest = std::max({rows, cols, slices});
  volume_distance::Envelope e(longest);
  std::vector<double> g(static_cast<std::size_t>(lanes) * longest);
  std::vector<double> line(g.size());

  // Rows and columns, one slice at a time. The slice buffer holds column c
  // at (padding + c) * held, rows padded to whole groups of eight lines
  // (zeros, which end every search at once) and away from a multiple of
  // 128 floats; the `padding` columns either side are +Inf.
  {
    std::vector<float> row_squares(rows);
    for (int d = 0; d < rows; ++d) row_squares[d] = static_cast<float>(along(step.row, d));
    const std::vector<float> col_squares = float_squares(step.col);
    std::vector<double> col_table(cols);
    for (int d = 0; d < cols; ++d) col_table[d] = along(step.col, d);
    const int groups = (rows + lanes - 1) / lanes;
    std::ptrdiff_t held = static_cast<std::ptrdiff_t>(groups) * lanes;
    if (held % 128 == 0) held += 16;
    std::vector<float> buffer(static_cast<std::size_t>(held) * (cols + 2 * padding), 0.0f);
    std::fill(buffer.begin(), buffer.begin() + padding * held, infinity_f);
    std::fill(buffer.end() - padding * held, buffer.end(), infinity_f);
    float* column0 = buffer.data() + padding * held;
    std::vector<char> by_envelope(groups);
    alignas(16) float lowest[lanes];
    const bool roots = square_roots && !slice_pass;
    for (int s = 0; s < slices; ++s) {
      const Pixel* slice_pixels = pixels + s * plane;
      double* slice_out = out + s * plane;
      for (int c = 0; c < cols; ++c) {
        row_line(slice_pixels + static_cast<R_xlen_t>(c) * rows, rows, row_squares.data(),
                 column0 + c * held);
      }
      std::fill(by_envelope.begin(), by_envelope.end(), 0);
      for (int c = 0; c < cols; ++c) {
        const float* at = column0 + c * held;
        double* to = slice_out + static_cast<R_xlen_t>(c) * rows;
        for (int k = 0; k < groups; ++k) {
          if (by_envelope[k]) continue;
          if (!search(at + k * lanes, held, cols, col_squares.data(), limit, lowest)) {
            by_envelope[k] = 1;
            continue;
          }
          store_lowest(lowest, std::min(lanes, rows - k * lanes), roots, to + k * lanes);
        }
      }
      for (int k = 0; k < groups; ++k) {
        if (!by_envelope[k]) continue;
        const int r0 = k * lanes;
        envelope_lines(
            std::min(lanes, rows - r0), cols,
            [&](int c, int w) { return static_cast<double>(column0[c * held + r0 + w]); },
            [&](int c) { return slice_out + static_cast<R_xlen_t>(c) * rows + r0; },
            col_table.data(), e, g.data(), line.data(), roots);
      }
    }
  }
  if (!slice_pass) return;

  // Slices: blocks of block_lanes lines at consecutive offsets of a plane,
  // slice q of line w at (padding + q) * block_lanes + w in the buffer.
  const std::vector<float> slice_squares = float_squares(step.slice);
  std::vector<double> slice_table(slices);
  for (int d = 0; d < slices; ++d) slice_table[d] = along(step.slice, d);
  std::vector<float> buffer(static_cast<std::size_t>(block_lanes) * (slices + 2 * padding),
                            infinity_f);
  float* slice0 = buffer.data() + padding * block_lanes;
  constexpr int block_groups = block_lanes / lanes;
  alignas(16) float lowest[lanes];
  for (R_xlen_t p0 = 0; p0 < plane; p0 += block_lanes) {
    const int width = static_cast<int>(std::min<R_xlen_t>(block_lanes, plane - p0));
    // 0: searched; 1: a value a float does not hold, by the envelope from
    // `out`; 2: too far or too high, by the envelope from the buffer.
    char by_envelope[block_groups] = {};
    for (int q = 0; q < slices; ++q) {
      const double* from = out + p0 + q * plane;
      float* to = slice0 + q * block_lanes;
      int w = 0;
#if defined(__SSE2__)
      // The next block's lines, a plane apart, are fetched while this one
      // is searched: the hardware does not follow such strides.
      if (p0 + 2 * block_lanes <= plane) {
        const char* next = reinterpret_cast<const char*>(from + block_lanes);
        for (int b = 0; b < block_lanes * 8; b += 64) _mm_prefetch(next + b, _MM_HINT_T0);
      }
      for (; w + 4 <= width; w += 4) {
        const __m128d x0 = _mm_loadu_pd(from + w);
        const __m128d x1 = _mm_loadu_pd(from + w + 2);
        const __m128 f0 = _mm_cvtpd_ps(x0);
        const __m128 f1 = _mm_cvtpd_ps(x1);
        _mm_storeu_ps(to + w, _mm_movelh_ps(f0, f1));
        const int inexact = _mm_movemask_pd(_mm_cmpneq_pd(_mm_cvtps_pd(f0), x0)) |
                            _mm_movemask_pd(_mm_cmpneq_pd(_mm_cvtps_pd(f1), x1));
        if (inexact != 0) by_envelope[w / lanes] = 1;
      }
#endif
      for (; w < width; ++w) {
        const float value = static_cast<float>(from[w]);
        to[w] = value;
        if (static_cast<double>(value) != from[w]) by_envelope[w / lanes] = 1;
      }
      for (int w = width; w < block_lanes; ++w) to[w] = 0.0f;
    }
    const int groups = (width + lanes - 1) / lanes;
    for (int q = 0; q < slices; ++q) {
      const float* at = slice0 + q * block_lanes;
      double* to = out + p0 + q * plane;
      for (int k = 0; k < groups; ++k) {
        if (by_envelope[k]) continue;
        if (!search(at + k * lanes, block_lanes, slices, slice_squares.data(), limit, lowest)) {
          by_envelope[k] = 2;
          continue;
        }
        store_lowest(lowest, std::min(lanes, width - k * lanes), square_roots, to + k * lanes);
      }
    }
    for (int k = 0; k < groups; ++k) {
      if (!by_envelope[k]) continue;
      const int w0 = k * lanes;
      const bool from_out = by_envelope[k] == 1;
      envelope_lines(
          std::min(lanes, width - w0), slices,
          [&](int q, int w) {
            return from_out ? out[p0 + w0 + w + q * plane]
                            : static_cast<double>(slice0[q * block_lanes + w0 + w]);
          },
          [&](int q) { return out + p0 + w0 + q * plane; }, slice_table.data(), e, g.data(),
          line.data(), square_roots);
    }
  }
}

}  // namespace vasko

#endif  // VASKO_DISTANCE_SQUARED_DISTANCE_3D_WINDOW_H
