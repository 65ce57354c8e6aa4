// The squared distances of volumes by the lower envelope of every line
// (Felzenszwalb and Huttenlocher 2012): one separable pass per axis, first
// along the row axis (down each column, in storage order) the squared
// distance to the nearest background voxel of that line, then the lower
// envelope of the parabolas (spacing * (q - v))^2 + g(v) along the column
// axis, then along the slice axis. The passes run in that order so that
// every squared distance is summed as ((row step)^2 + (col step)^2) +
// (slice step)^2, each step being spacing * voxels: the rounding of the
// plain sum over the axes in order.
//
// A voxel with g = 0 (background) is nearer to everything beyond it on
// its line than any parabola from the far side, so each line is split at
// its zeros and each run of non-zero values takes the envelope of its own
// voxels and the zero at either end.
//
// The strided passes copy blocks of 32 lines into a contiguous buffer, a
// block being lines that start at consecutive rows (four cache lines for
// every step along the line), and write them back.
#ifndef VASKO_DISTANCE_SQUARED_DISTANCE_3D_ENVELOPE_H
#define VASKO_DISTANCE_SQUARED_DISTANCE_3D_ENVELOPE_H

#include "distance/lower_envelope.h"
#include "image/image_shape.h"

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vasko {
namespace volume_distance {

inline constexpr double infinity = std::numeric_limits<double>::infinity();
// No background voxel on that side of the line.
inline constexpr int no_gap = std::numeric_limits<int>::max();
// Lines copied at a time by the strided passes.
inline constexpr int block_lines = 32;

using Envelope = vasko::LowerEnvelope<double>;

// (spacing * steps)^2, rounded as the product and then the square.
inline double along(double spacing, int steps) {
  const double step = spacing * static_cast<double>(steps);
  return step * step;
}

// The lower envelope of positions first ... end - 1 of g, written to out
// over the same range; +Inf where none of them is finite.
inline void envelope_range(const double* g, int first, int end, const double* squares, Envelope& e,
                    double* out) {
  vasko::lower_envelope(
      vasko::SquaresTable{squares}, first, end, [g](int q) { return g[q]; }, e,
      [out](int q, double value, int) { out[q] = value; });
}

// One line of n values from g into out (distinct arrays), split at zeros.
inline void transform_line(const double* g, int n, const double* squares, Envelope& e, double* out) {
  int q = 0;
  while (q < n) {
    if (g[q] == 0.0) {
      out[q++] = 0.0;
      continue;
    }
    const int run_start = q;
    while (q < n && g[q] != 0.0) ++q;
    const int first = run_start > 0 ? run_start - 1 : 0;
    const int end = q < n ? q + 1 : n;
    envelope_range(g, first, end, squares, e, out);
    // The zeros at the ends stay zero.
    if (run_start > 0) out[run_start - 1] = 0.0;
    if (q < n) out[q] = 0.0;
  }
}

// The pass along an axis of `length` voxels `stride` apart, over `groups`
// groups of `rows` lines at consecutive offsets, each group `group_step`
// after the last. Reads and writes `values` in place; takes square roots
// on the way back when `last`.
inline void strided_pass(double* values, R_xlen_t rows, R_xlen_t groups, R_xlen_t group_step, int length,
                  R_xlen_t stride, double spacing, bool last) {
  if (length == 0 || rows == 0) return;
  const int padded = length + (length % 64 == 0 ? 8 : 0);
  std::vector<double> in(static_cast<std::size_t>(padded) * block_lines);
  std::vector<double> out(static_cast<std::size_t>(padded) * block_lines);
  Envelope e(length);
  std::vector<double> squares(length);
  for (int d = 0; d < length; ++d) squares[d] = along(spacing, d);
  for (R_xlen_t group = 0; group < groups; ++group) {
    double* base = values + group * group_step;
    for (R_xlen_t r0 = 0; r0 < rows; r0 += block_lines) {
      const int width = static_cast<int>(std::min<R_xlen_t>(block_lines, rows - r0));
      for (int q = 0; q < length; ++q) {
        const double* from = base + r0 + q * stride;
        for (int w = 0; w < width; ++w) in[w * padded + q] = from[w];
      }
      for (int w = 0; w < width; ++w) {
        transform_line(in.data() + w * padded, length, squares.data(), e,
                       out.data() + w * padded);
        if (last) {
          double* line = out.data() + w * padded;
          for (int q = 0; q < length; ++q) line[q] = std::sqrt(line[q]);
        }
      }
      for (int q = 0; q < length; ++q) {
        double* to = base + r0 + q * stride;
        for (int w = 0; w < width; ++w) to[w] = out[w * padded + q];
      }
    }
  }
}

}  // namespace volume_distance

// volume_distances() by the envelope on every line, whatever the spacing.
template <typename Pixel>
void volume_distances_by_envelope(const Pixel* pixels, const ImageShape& shape, const PixelSpacing& step,
                      double* out, bool square_roots) {
  using namespace volume_distance;
  const int rows = shape.rows, cols = shape.cols, slices = shape.slices;
  if (shape.size() == 0) return;
  // Rows: each column of each slice is a contiguous line, and the nearest
  // background voxel on it is the nearer of the last one before and the
  // first one after, which gives the envelope's values without it.
  std::vector<int> gap(rows);
  const R_xlen_t lines = static_cast<R_xlen_t>(cols) * slices;
  for (R_xlen_t l = 0; l < lines; ++l) {
    const Pixel* column = pixels + l * rows;
    double* line = out + l * rows;
    int last = -1;
    for (int r = 0; r < rows; ++r) {
      if (column[r] == 0) last = r;
      gap[r] = last < 0 ? no_gap : r - last;
    }
    last = -1;
    for (int r = rows - 1; r >= 0; --r) {
      if (column[r] == 0) last = r;
      const int after = last < 0 ? no_gap : last - r;
      const int nearest = std::min(gap[r], after);
      line[r] = nearest == no_gap ? infinity : along(step.row, nearest);
    }
  }
  const R_xlen_t plane = static_cast<R_xlen_t>(rows) * cols;
  // One slice has nothing to add along slices.
  const bool slice_pass = slices > 1;
  // Columns: in each slice, rows lines of cols voxels rows apart.
  strided_pass(out, rows, slices, plane, cols, rows, step.col, square_roots && !slice_pass);
  // Slices: rows * cols lines of slices voxels a plane apart.
  if (slice_pass) strided_pass(out, plane, 1, 0, slices, plane, step.slice, square_roots);
}

}  // namespace vasko

#endif  // VASKO_DISTANCE_SQUARED_DISTANCE_3D_ENVELOPE_H
