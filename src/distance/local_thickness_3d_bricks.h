// The voxels local thickness has still to paint in a volume, kept in
// bricks of 64 voxels (one 64-bit word each, the voxels in storage order:
// 4 x 4 x 4 of cubic voxels, flatter where the spacing is uneven) and,
// above them, one bit per brick in words of 4 x 4 x 4 bricks (blocks).
//
// A ball reads the words of the blocks it meets and then only the bricks
// that still hold a voxel to paint: a brick wholly inside the ball is
// painted whole, one whose box of voxels to paint (kept per brick) the ball
// misses is passed over, and the rest through the mask of the ball's lines
// in them. Most balls of a shape are covered by the larger balls painted
// before them and are met by voxels to paint only in a few bricks just
// outside their surface, so a ball costs a few reads per block and a few
// bricks, not a look at each of its lines; the side of the ball that a
// larger neighbour's ball covers (Side) is not looked at at all.
#ifndef VASKO_DISTANCE_LOCAL_THICKNESS_3D_BRICKS_H
#define VASKO_DISTANCE_LOCAL_THICKNESS_3D_BRICKS_H

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "distance/local_thickness_unpainted.h"
#include "distance/squared_distance_3d.h"

namespace vasko {
namespace thickness_3d {

// Squared lengths of steps between voxels, summed as the distance
// transform of volumes sums them: ((row step)^2 + (col step)^2) + (slice
// step)^2, each step spacing * voxels, squared. The sum never decreases as
// any component grows in size, so over a box of voxels it is least at the
// box's voxel nearest the centre and largest at its farthest corner.
class Geometry {
 public:
  Geometry(const PixelSpacing& step, int rows, int cols, int slices)
      : row_(table(step.row, rows)), col_(table(step.col, cols)), slice_(table(step.slice, slices)) {}

  // The step (dr, dc, ds), each >= 0 and at most its extent plus 256 (a
  // block's extent).
  double at(int dr, int dc, int ds) const { return (row_[dr] + col_[dc]) + slice_[ds]; }
  // The squared step of d voxels along axis a (0 rows, 1 columns, 2 slices).
  double along(int a, int d) const { return (a == 0 ? row_ : a == 1 ? col_ : slice_)[d]; }

 private:
  static std::vector<double> table(double spacing, int n) {
    std::vector<double> t(static_cast<std::size_t>(n) + 257);
    for (std::size_t d = 0; d < t.size(); ++d) {
      t[d] = volume_distance::along(spacing, static_cast<int>(d));
    }
    return t;
  }
  std::vector<double> row_, col_, slice_;
};

// The voxels of the ball of squared radius F around the origin, the steps
// with at(dr, dc, ds) < F, as lines along the rows: for |dc|, |ds| in
// reach the ball holds rows -h .. h, h = half(|dc|, |ds|).
class BallLines {
 public:
  // With `across`, also the lines along the columns: for |dr|, |ds| in
  // reach the ball holds columns -h .. h, h = across(|dr|, |ds|).
  void shape(const Geometry& geometry, double squared, int rows, int cols, int slices,
             bool across = false) {
    squared_ = squared;
    const auto inside = [&](int dr, int dc, int ds) { return geometry.at(dr, dc, ds) < squared; };
    reach_[0] = reach_[1] = reach_[2] = -1;
    if (!inside(0, 0, 0)) return;
    // Along each axis, at most its extent (a ball wider than the volume
    // needs no more).
    const auto reach_along = [&](int n, auto&& inside_at) {
      int d = 0;
      while (d < n && inside_at(d + 1)) ++d;
      return d;
    };
    reach_[0] = reach_along(rows, [&](int d) { return inside(d, 0, 0); });
    reach_[1] = reach_along(cols, [&](int d) { return inside(0, d, 0); });
    reach_[2] = reach_along(slices, [&](int d) { return inside(0, 0, d); });
    const int side = reach_[1] + 1;
    side_ = side;
    half_.assign(static_cast<std::size_t>(side) * (reach_[2] + 1), -1);
    int h0 = reach_[0];
    for (int ds = 0; ds <= reach_[2]; ++ds) {
      int h = h0;
      for (int dc = 0; dc <= reach_[1]; ++dc) {
        while (h >= 0 && !inside(h, dc, ds)) --h;
        if (h < 0) break;
        half_[static_cast<std::size_t>(dc) + static_cast<std::size_t>(side) * ds] = h;
        if (dc == 0) h0 = h;
      }
    }
    across_.clear();
    if (!across) return;
    across_side_ = reach_[0] + 1;
    across_.assign(static_cast<std::size_t>(across_side_) * (reach_[2] + 1), -1);
    h0 = reach_[1];
    for (int ds = 0; ds <= reach_[2]; ++ds) {
      int h = h0;
      for (int dr = 0; dr <= reach_[0]; ++dr) {
        while (h >= 0 && !inside(dr, h, ds)) --h;
        if (h < 0) break;
        across_[static_cast<std::size_t>(dr) + static_cast<std::size_t>(across_side_) * ds] = h;
        if (dr == 0) h0 = h;
      }
    }
  }
  double squared() const { return squared_; }
  // The largest step along each axis inside the ball; -1 for an empty ball.
  int reach(int axis) const { return reach_[axis]; }
  // dc, ds >= 0: the half length of that line, -1 off the ball.
  int half(int dc, int ds) const {
    if (dc > reach_[1] || ds > reach_[2]) return -1;
    return half_[static_cast<std::size_t>(dc) + static_cast<std::size_t>(side_) * ds];
  }
  // dr, ds >= 0: the half length of the line along the columns, -1 off the
  // ball (shaped with `across`).
  int across(int dr, int ds) const {
    if (dr > reach_[0] || ds > reach_[2]) return -1;
    return across_[static_cast<std::size_t>(dr) + static_cast<std::size_t>(across_side_) * ds];
  }

 private:
  double squared_ = 0;
  int reach_[3] = {-1, -1, -1};
  int side_ = 0;
  std::vector<int> half_;
  int across_side_ = 0;
  std::vector<int> across_;
};

// The brick's extents (in voxels, powers of two whose product is 64) that
// make it closest to a cube in units of the spacing: 4 x 4 x 4 for cubic
// voxels, 1 x 8 x 8 for voxels four times as long along the rows. Returns
// the log2 of each extent.
inline void brick_shape(const PixelSpacing& step, int shift[3]) {
  const double spacing[3] = {step.row, step.col, step.slice};
  double best = 0;
  bool found = false;
  // At most 16 voxels along an axis, so that occupancy() fits 32 bits.
  for (int e0 = 0; e0 <= 4; ++e0) {
    for (int e1 = std::max(0, 2 - e0); e1 <= std::min(4, 6 - e0); ++e1) {
      const int e[3] = {e0, e1, 6 - e0 - e1};
      double low = 0, high = 0;
      for (int a = 0; a < 3; ++a) {
        const double side = spacing[a] * static_cast<double>(1 << e[a]);
        low = a == 0 ? side : std::min(low, side);
        high = a == 0 ? side : std::max(high, side);
      }
      const double spread = high / low;
      // Ties go to the even split, then to the first found.
      const bool even = e[0] == 2 && e[1] == 2;
      if (!found || spread < best || (spread == best && even)) {
        best = spread;
        found = true;
        for (int i = 0; i < 3; ++i) shift[i] = e[i];
      }
    }
  }
}

// The side of a ball around c that a larger ball around the neighbour
// p = c + e leaves uncovered. A voxel x in the first ball and not in the
// second has |x - c|^2 < F and |x - p|^2 >= F', so
//   (x - c) . e < (F - F' + |e|^2) / 2,
// all in units of the spacing; the bound below adds a margin far above the
// rounding of the sums that decide membership, so it never drops such a
// voxel. Without a neighbour nothing is excluded.
struct Side {
  Side() = default;
  Side(const PixelSpacing& step, int dr, int dc, int ds, double squared, double larger) {
    const double spacing[3] = {step.row, step.col, step.slice};
    const int e[3] = {dr, dc, ds};
    double length = 0;
    for (int a = 0; a < 3; ++a) {
      weight[a] = spacing[a] * spacing[a] * e[a];
      length += spacing[a] * spacing[a] * e[a] * e[a];
    }
    bound = (squared - larger + length) / 2 + 1e-9 * (squared + larger + length);
  }
  // (x - c) . e is the sum of weight[a] * (x_a - c_a).
  double weight[3] = {0, 0, 0};
  double bound = std::numeric_limits<double>::infinity();
};

class BrickMap {
 public:
  template <typename Pixel>
  BrickMap(const Pixel* pixels, int rows, int cols, int slices, const PixelSpacing& step)
      : plane_(static_cast<R_xlen_t>(rows) * cols) {
    extent_[0] = rows;
    extent_[1] = cols;
    extent_[2] = slices;
    brick_shape(step, shift_);
    for (int a = 0; a < 3; ++a) {
      width_[a] = 1 << shift_[a];
      bricks_along_[a] = ((extent_[a] - 1) >> shift_[a]) + 1;
      blocks_along_[a] = ((bricks_along_[a] - 1) >> 2) + 1;
    }
    bricks_.assign(static_cast<std::size_t>(bricks_along_[0]) * bricks_along_[1] * bricks_along_[2], 0);
    blocks_.assign(static_cast<std::size_t>(blocks_along_[0]) * blocks_along_[1] * blocks_along_[2], 0);
    occupied_.assign(bricks_.size(), 0);
    layer_left_.assign(static_cast<std::size_t>(blocks_along_[2]), 0);
    const int m0 = width_[0] - 1, m1 = width_[1] - 1, m2 = width_[2] - 1;
    for (int s = 0; s < slices; ++s) {
      for (int c = 0; c < cols; ++c) {
        const Pixel* line = pixels + c * static_cast<R_xlen_t>(rows) + s * plane_;
        std::uint64_t* row_of_bricks = &bricks_[brick_index(0, c >> shift_[1], s >> shift_[2])];
        const int shift = width_[0] * ((c & m1) + width_[1] * (s & m2));
        for (int r = 0; r < rows; ++r) {
          row_of_bricks[r >> shift_[0]] |= std::uint64_t(line[r] != 0) << (shift + (r & m0));
        }
      }
    }
    for (int b2 = 0; b2 < bricks_along_[2]; ++b2) {
      for (int b1 = 0; b1 < bricks_along_[1]; ++b1) {
        for (int b0 = 0; b0 < bricks_along_[0]; ++b0) {
          const std::uint64_t word = bricks_[brick_index(b0, b1, b2)];
          if (word == 0) continue;
          left_ += popcount(word);
          layer_left_[static_cast<std::size_t>(b2 >> 2)] += popcount(word);
          occupied_[brick_index(b0, b1, b2)] = occupancy(word);
          blocks_[block_index(b0 >> 2, b1 >> 2, b2 >> 2)] |= std::uint64_t(1)
                                                             << sub_brick(b0, b1, b2);
        }
      }
    }
    for (int a = 0; a < 3; ++a) {
      near_[a].resize(4 * static_cast<std::size_t>(blocks_along_[a]));
      far_[a].resize(4 * static_cast<std::size_t>(blocks_along_[a]));
      near_block_[a].resize(static_cast<std::size_t>(blocks_along_[a]));
      side_[a].resize(4 * static_cast<std::size_t>(blocks_along_[a]));
      side_block_[a].resize(static_cast<std::size_t>(blocks_along_[a]));
    }
    for (int bit = 0; bit < 64; ++bit) {
      const int i0 = bit & m0, i1 = (bit >> shift_[0]) & m1, i2 = bit >> (shift_[0] + shift_[1]);
      offset_[bit] = i0 + rows * static_cast<R_xlen_t>(i1) + plane_ * i2;
    }
  }

  R_xlen_t left() const { return left_; }
  bool done() const { return left_ == 0; }

  // Calls visit(k) for the offset k of every voxel still to paint.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (int b2 = 0; b2 < bricks_along_[2]; ++b2) {
      for (int b1 = 0; b1 < bricks_along_[1]; ++b1) {
        for (int b0 = 0; b0 < bricks_along_[0]; ++b0) {
          std::uint64_t word = bricks_[brick_index(b0, b1, b2)];
          if (word == 0) continue;
          const R_xlen_t base = brick_offset(b0, b1, b2);
          for (; word != 0; word &= word - 1) visit(base + offset_[lowest_bit(word)]);
        }
      }
    }
  }

  // Layers of blocks across the slices: their number and the slices each
  // spans.
  int layers() const { return blocks_along_[2]; }
  // Whether paint() needs the balls' lines along the columns too.
  bool across() const { return width_[0] == 1; }
  int layer_slices() const { return 4 * width_[2]; }
  // The voxels still to paint in layers first .. last.
  R_xlen_t left_in(int first, int last) const {
    R_xlen_t left = 0;
    for (int t = first; t <= last; ++t) left += layer_left_[static_cast<std::size_t>(t)];
    return left;
  }

  // Paints the voxels still to paint of `ball` around (r, c, s) in the
  // layers of blocks first_layer .. last_layer, calling write(k) for the
  // offset of each. Returns the number of blocks looked at, a measure of
  // the work done.
  template <typename Write>
  int paint(const Geometry& geometry, const BallLines& ball, int r, int c, int s, int first_layer,
            int last_layer, const Side& side, Write&& write) {
    if (ball.reach(0) < 0) return 0;
    const double squared = ball.squared();
    const int at[3] = {r, c, s};
    int first[3], last[3];
    // Per axis, the squared nearest and farthest steps from the centre to
    // each brick of the blocks in reach, and the nearest to each block.
    for (int a = 0; a < 3; ++a) {
      const int block_shift = shift_[a] + 2;
      first[a] = std::max(0, at[a] - ball.reach(a)) >> block_shift;
      last[a] = std::min(extent_[a] - 1, at[a] + ball.reach(a)) >> block_shift;
      if (a == 2) {
        first[2] = std::max(first[2], first_layer);
        last[2] = std::min(last[2], last_layer);
        if (first[2] > last[2]) return 0;
      }
      double* near = near_[a].data();
      double* far = far_[a].data();
      double* near_block = near_block_[a].data();
      double* least = side_[a].data();
      double* least_block = side_block_[a].data();
      const int x = at[a], w = width_[a];
      const double weight = side.weight[a];
      for (int t = 0; t <= last[a] - first[a]; ++t) {
        for (int j = 0; j < 4; ++j) {
          const int low = (4 * (first[a] + t) + j) * w, high = low + w - 1;
          near[4 * t + j] = geometry.along(a, x < low ? low - x : (x > high ? x - high : 0));
          far[4 * t + j] = geometry.along(a, std::max(std::abs(low - x), std::abs(high - x)));
          least[4 * t + j] = weight * (weight > 0 ? low - x : high - x);
        }
        near_block[t] = std::min(std::min(near[4 * t], near[4 * t + 1]),
                                 std::min(near[4 * t + 2], near[4 * t + 3]));
        least_block[t] = std::min(std::min(least[4 * t], least[4 * t + 1]),
                                  std::min(least[4 * t + 2], least[4 * t + 3]));
      }
    }
    int looked = 0;
    for (int t2 = first[2]; t2 <= last[2]; ++t2) {
      const double block_slice = near_block_[2][t2 - first[2]];
      for (int t1 = first[1]; t1 <= last[1]; ++t1) {
        const double block_col = near_block_[1][t1 - first[1]];
        std::uint64_t* row_of_blocks = &blocks_[block_index(0, t1, t2)];
        for (int t0 = first[0]; t0 <= last[0]; ++t0) {
          ++looked;
          std::uint64_t& block = row_of_blocks[t0];
          if (block == 0) continue;
          if (!((near_block_[0][t0 - first[0]] + block_col) + block_slice < squared)) continue;
          if (!((side_block_[0][t0 - first[0]] + side_block_[1][t1 - first[1]]) +
                    side_block_[2][t2 - first[2]] <
                side.bound)) {
            continue;
          }
          const double* near0 = &near_[0][4 * (t0 - first[0])];
          const double* near1 = &near_[1][4 * (t1 - first[1])];
          const double* near2 = &near_[2][4 * (t2 - first[2])];
          const double* far0 = &far_[0][4 * (t0 - first[0])];
          const double* far1 = &far_[1][4 * (t1 - first[1])];
          const double* far2 = &far_[2][4 * (t2 - first[2])];
          // The bricks with something to paint that the ball reaches, found
          // without a branch on each.
          const double* side0 = &side_[0][4 * (t0 - first[0])];
          const double* side1 = &side_[1][4 * (t1 - first[1])];
          const double* side2 = &side_[2][4 * (t2 - first[2])];
          std::uint64_t reached = 0;
          for (std::uint64_t set = block; set != 0; set &= set - 1) {
            const int j = lowest_bit(set);
            const int j0 = j & 3, j1 = (j >> 2) & 3, j2 = j >> 4;
            reached |= std::uint64_t(((near0[j0] + near1[j1]) + near2[j2] < squared) &
                                     ((side0[j0] + side1[j1]) + side2[j2] < side.bound))
                       << j;
          }
          for (; reached != 0; reached &= reached - 1) {
            const int j = lowest_bit(reached);
            const int j0 = j & 3, j1 = (j >> 2) & 3, j2 = j >> 4;
            const int b0 = 4 * t0 + j0, b1 = 4 * t1 + j1, b2 = 4 * t2 + j2;
            const std::size_t index = brick_index(b0, b1, b2);
            const bool whole = (far0[j0] + far1[j1]) + far2[j2] < squared;
            // A brick the ball's surface cuts: first the box of its voxels
            // to paint, then those voxels line by line.
            if (!whole && !reaches(geometry, squared, occupied_[index], r, c, s, b0, b1, b2)) continue;
            std::uint64_t& word = bricks_[index];
            std::uint64_t hit = word;
            if (!whole) {
              hit = width_[0] >= 4   ? inside(hit, ball, r, c, s, b0, b1, b2)
                    : width_[0] == 1 ? inside_across(hit, ball, r, c, s, b0, b1, b2)
                                     : inside(hit, geometry, squared, r, c, s, b0, b1, b2);
              if (hit == 0) continue;
            }
            word &= ~hit;
            occupied_[index] = occupancy(word);
            if (word == 0) block &= ~(std::uint64_t(1) << j);
            left_ -= popcount(hit);
            layer_left_[static_cast<std::size_t>(t2)] -= popcount(hit);
            const R_xlen_t base = brick_offset(b0, b1, b2);
            for (; hit != 0; hit &= hit - 1) write(base + offset_[lowest_bit(hit)]);
          }
        }
      }
    }
    return looked;
  }

 private:
  // Per axis, which of the brick's planes across that axis hold a voxel of
  // `word`: bits 0 .. w0 - 1 for the rows, then the columns, then the
  // slices.
  std::uint32_t occupancy(std::uint64_t word) const {
    const int m0 = width_[0] - 1, m1 = width_[1] - 1;
    std::uint32_t occupied = 0;
    for (; word != 0; word &= word - 1) {
      const int bit = lowest_bit(word);
      occupied |= (std::uint32_t(1) << (bit & m0)) |
                  (std::uint32_t(1) << (width_[0] + ((bit >> shift_[0]) & m1))) |
                  (std::uint32_t(1) << (width_[0] + width_[1] + (bit >> (shift_[0] + shift_[1]))));
    }
    return occupied;
  }

  static int highest_bit(std::uint32_t word) {
#if defined(__GNUC__)
    return 31 - __builtin_clz(word);
#else
    int bit = 31;
    while (!(word >> bit)) --bit;
    return bit;
#endif
  }

  // The steps from x to the nearest of the planes `planes` (bits) of a
  // brick starting at `low`.
  static int nearest_plane(std::uint32_t planes, int low, int x) {
    const int at = x - low;
    if (at < 0) return lowest_bit(planes) - at;
    const int top = highest_bit(planes);
    if (at >= top) return at - top;
    const std::uint32_t above = planes >> at;
    if (above & 1) return 0;
    const int up = lowest_bit(above);
    const std::uint32_t below = planes & ((std::uint32_t(1) << at) - 1);
    return below == 0 ? up : std::min(up, at - highest_bit(below));
  }

  // Whether the ball reaches the box of the voxels `occupied` holds of
  // brick (b0, b1, b2): never false where it reaches one of them.
  bool reaches(const Geometry& geometry, double squared, std::uint32_t occupied, int r, int c, int s,
               int b0, int b1, int b2) const {
    const std::uint32_t rows = occupied & ((std::uint32_t(1) << width_[0]) - 1);
    const std::uint32_t cols = (occupied >> width_[0]) & ((std::uint32_t(1) << width_[1]) - 1);
    const std::uint32_t slices = occupied >> (width_[0] + width_[1]);
    return (geometry.along(0, nearest_plane(rows, b0 << shift_[0], r)) +
            geometry.along(1, nearest_plane(cols, b1 << shift_[1], c))) +
               geometry.along(2, nearest_plane(slices, b2 << shift_[2], s)) <
           squared;
  }

  // The voxels of `word`, brick (b0, b1, b2), inside the ball around
  // (r, c, s): the brick's lines along the rows that hold any, each
  // through the ball's half length there.
  std::uint64_t inside(std::uint64_t word, const BallLines& ball, int r, int c, int s, int b0, int b1,
                       int b2) const {
    const int w0 = width_[0];
    const std::uint64_t one_line = w0 == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << w0) - 1;
    const int low = b0 * w0, c0 = b1 * width_[1], s0 = b2 * width_[2];
    std::uint64_t m = 0;
    for (std::uint64_t rest = word; rest != 0;) {
      const int j = lowest_bit(rest) >> shift_[0];
      const int shift = j * w0;
      rest &= ~(one_line << shift);
      const int h = ball.half(std::abs(c0 + (j & (width_[1] - 1)) - c),
                              std::abs(s0 + (j >> shift_[1]) - s));
      if (h < 0) continue;
      const int top = std::max(r - h, low) - low;
      const int bottom = std::min(r + h, low + w0 - 1) - low;
      if (top > bottom) continue;
      const std::uint64_t run = bottom == 63 ? ~std::uint64_t(0) << top
                                             : (std::uint64_t(2) << bottom) - (std::uint64_t(1) << top);
      m |= run << shift;
    }
    return word & m;
  }

  // The same through the brick's lines along the columns, for bricks one
  // row deep.
  std::uint64_t inside_across(std::uint64_t word, const BallLines& ball, int r, int c, int s, int b0,
                              int b1, int b2) const {
    const int w1 = width_[1];
    const std::uint64_t one_line = w1 == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << w1) - 1;
    const int low = b1 * w1, s0 = b2 * width_[2];
    const int dr = std::abs(b0 - r);
    std::uint64_t m = 0;
    for (std::uint64_t rest = word; rest != 0;) {
      const int j = lowest_bit(rest) >> shift_[1];
      const int shift = j * w1;
      rest &= ~(one_line << shift);
      const int h = ball.across(dr, std::abs(s0 + j - s));
      if (h < 0) continue;
      const int left = std::max(c - h, low) - low;
      const int right = std::min(c + h, low + w1 - 1) - low;
      if (left > right) continue;
      const std::uint64_t run = right == 63 ? ~std::uint64_t(0) << left
                                            : (std::uint64_t(2) << right) - (std::uint64_t(1) << left);
      m |= run << shift;
    }
    return word & m;
  }

  // The same voxel by voxel, for bricks whose lines along the rows are
  // too short to pay.
  std::uint64_t inside(std::uint64_t word, const Geometry& geometry, double squared, int r, int c,
                       int s, int b0, int b1, int b2) const {
    const int r0 = b0 << shift_[0], c0 = b1 << shift_[1], s0 = b2 << shift_[2];
    const int m0 = width_[0] - 1, m1 = width_[1] - 1;
    std::uint64_t m = 0;
    for (std::uint64_t rest = word; rest != 0; rest &= rest - 1) {
      const int bit = lowest_bit(rest);
      const int dr = std::abs(r0 + (bit & m0) - r);
      const int dc = std::abs(c0 + ((bit >> shift_[0]) & m1) - c);
      const int ds = std::abs(s0 + (bit >> (shift_[0] + shift_[1])) - s);
      if (geometry.at(dr, dc, ds) < squared) m |= std::uint64_t(1) << bit;
    }
    return m;
  }

  std::size_t brick_index(int b0, int b1, int b2) const {
    return static_cast<std::size_t>(b0) +
           static_cast<std::size_t>(bricks_along_[0]) *
               (static_cast<std::size_t>(b1) + static_cast<std::size_t>(bricks_along_[1]) * b2);
  }
  std::size_t block_index(int t0, int t1, int t2) const {
    return static_cast<std::size_t>(t0) +
           static_cast<std::size_t>(blocks_along_[0]) *
               (static_cast<std::size_t>(t1) + static_cast<std::size_t>(blocks_along_[1]) * t2);
  }
  static int sub_brick(int b0, int b1, int b2) { return (b0 & 3) + 4 * (b1 & 3) + 16 * (b2 & 3); }
  R_xlen_t brick_offset(int b0, int b1, int b2) const {
    return (static_cast<R_xlen_t>(b0) << shift_[0]) +
           extent_[0] * (static_cast<R_xlen_t>(b1) << shift_[1]) +
           plane_ * (static_cast<R_xlen_t>(b2) << shift_[2]);
  }
  static int popcount(std::uint64_t word) { return count_bits(word); }

  int extent_[3];
  // Per axis: log2 of the brick's extent, the extent, and the numbers of
  // bricks and of blocks (4 bricks) along it.
  int shift_[3];
  int width_[3];
  int bricks_along_[3];
  int blocks_along_[3];
  R_xlen_t plane_;
  std::vector<std::uint64_t> bricks_;
  std::vector<std::uint64_t> blocks_;
  // The voxels still to paint in each layer of blocks.
  std::vector<R_xlen_t> layer_left_;
  // occupancy() of each brick.
  std::vector<std::uint32_t> occupied_;
  R_xlen_t offset_[64];
  R_xlen_t left_ = 0;
  // Scratch of paint(), per axis.
  std::vector<double> near_[3], far_[3], near_block_[3], side_[3], side_block_[3];
};

}  // namespace thickness_3d
}  // namespace vasko

#endif  // VASKO_DISTANCE_LOCAL_THICKNESS_3D_BRICKS_H
