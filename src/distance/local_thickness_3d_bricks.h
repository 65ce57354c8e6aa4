// The voxels local thickness has still to paint in a volume, kept in
// bricks of 4 x 4 x 4 voxels (one 64-bit word each, bit i0 + 4 i1 + 16 i2
// for the voxel (i0, i1, i2) of the brick in row, column and slice order)
// and, above them, one bit per brick in words of 4 x 4 x 4 bricks (blocks
// of 16 voxels a side).
//
// A ball reads the words of the blocks it meets and then only the bricks
// that still hold a voxel to paint: a brick wholly inside the ball is
// painted whole, one its surface cuts through the mask of the ball's lines
// in it, and one outside it is passed over. Most balls of a shape are
// covered by the larger balls painted before them and are met by voxels to
// paint only in a few bricks just outside their surface, so a ball costs a
// few reads per block and a few bricks, not a look at each of its lines.
#ifndef VASKO_DISTANCE_LOCAL_THICKNESS_3D_BRICKS_H
#define VASKO_DISTANCE_LOCAL_THICKNESS_3D_BRICKS_H

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

  // The step (dr, dc, ds), each >= 0 and at most its extent plus 16.
  double at(int dr, int dc, int ds) const { return (row_[dr] + col_[dc]) + slice_[ds]; }
  // The squared step of d voxels along axis a (0 rows, 1 columns, 2 slices).
  double along(int a, int d) const { return (a == 0 ? row_ : a == 1 ? col_ : slice_)[d]; }

 private:
  static std::vector<double> table(double spacing, int n) {
    std::vector<double> t(static_cast<std::size_t>(n) + 17);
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
  void shape(const Geometry& geometry, double squared, int rows, int cols, int slices) {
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
  }
  double squared() const { return squared_; }
  // The largest step along each axis inside the ball; -1 for an empty ball.
  int reach(int axis) const { return reach_[axis]; }
  // dc, ds >= 0: the half length of that line, -1 off the ball.
  int half(int dc, int ds) const {
    if (dc > reach_[1] || ds > reach_[2]) return -1;
    return half_[static_cast<std::size_t>(dc) + static_cast<std::size_t>(side_) * ds];
  }

 private:
  double squared_ = 0;
  int reach_[3] = {-1, -1, -1};
  int side_ = 0;
  std::vector<int> half_;
};

class BrickMap {
 public:
  template <typename Pixel>
  BrickMap(const Pixel* pixels, int rows, int cols, int slices)
      : rows_(rows), cols_(cols), slices_(slices), b0_((rows + 3) / 4), b1_((cols + 3) / 4),
        b2_((slices + 3) / 4), s0_((b0_ + 3) / 4), s1_((b1_ + 3) / 4), s2_((b2_ + 3) / 4),
        plane_(static_cast<R_xlen_t>(rows) * cols) {
    bricks_.assign(static_cast<std::size_t>(b0_) * b1_ * b2_, 0);
    blocks_.assign(static_cast<std::size_t>(s0_) * s1_ * s2_, 0);
    for (int s = 0; s < slices; ++s) {
      for (int c = 0; c < cols; ++c) {
        const Pixel* line = pixels + c * static_cast<R_xlen_t>(rows) + s * plane_;
        std::uint64_t* row_of_bricks = &bricks_[brick_index(0, c >> 2, s >> 2)];
        const int shift = 4 * (c & 3) + 16 * (s & 3);
        for (int r = 0; r < rows; ++r) {
          row_of_bricks[r >> 2] |= std::uint64_t(line[r] != 0) << (shift + (r & 3));
        }
      }
    }
    for (int b2 = 0; b2 < b2_; ++b2) {
      for (int b1 = 0; b1 < b1_; ++b1) {
        for (int b0 = 0; b0 < b0_; ++b0) {
          const std::uint64_t word = bricks_[brick_index(b0, b1, b2)];
          if (word == 0) continue;
          left_ += popcount(word);
          blocks_[block_index(b0 >> 2, b1 >> 2, b2 >> 2)] |= std::uint64_t(1)
                                                             << sub_brick(b0, b1, b2);
        }
      }
    }
    const int blocks[3] = {s0_, s1_, s2_};
    for (int a = 0; a < 3; ++a) {
      near_[a].resize(4 * static_cast<std::size_t>(blocks[a]));
      far_[a].resize(4 * static_cast<std::size_t>(blocks[a]));
      near_block_[a].resize(static_cast<std::size_t>(blocks[a]));
    }
    for (int bit = 0; bit < 64; ++bit) {
      offset_[bit] = (bit & 3) + rows * static_cast<R_xlen_t>((bit >> 2) & 3) + plane_ * (bit >> 4);
    }
  }

  R_xlen_t left() const { return left_; }
  bool done() const { return left_ == 0; }

  // Calls visit(k) for the offset k of every voxel still to paint.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (int b2 = 0; b2 < b2_; ++b2) {
      for (int b1 = 0; b1 < b1_; ++b1) {
        for (int b0 = 0; b0 < b0_; ++b0) {
          std::uint64_t word = bricks_[brick_index(b0, b1, b2)];
          if (word == 0) continue;
          const R_xlen_t base = brick_offset(b0, b1, b2);
          for (; word != 0; word &= word - 1) visit(base + offset_[lowest_bit(word)]);
        }
      }
    }
  }

  // Paints the voxels still to paint of `ball` around (r, c, s), calling
  // write(k) for the offset of each. Returns the number of blocks looked
  // at, a measure of the work done.
  template <typename Write>
  int paint(const Geometry& geometry, const BallLines& ball, int r, int c, int s, Write&& write) {
    if (ball.reach(0) < 0) return 0;
    const double squared = ball.squared();
    const int at[3] = {r, c, s};
    const int extent[3] = {rows_, cols_, slices_};
    int first[3], last[3];
    // Per axis, the squared nearest and farthest steps from the centre to
    // each brick of the blocks in reach, and the nearest to each block.
    for (int a = 0; a < 3; ++a) {
      first[a] = std::max(0, at[a] - ball.reach(a)) >> 4;
      last[a] = std::min(extent[a] - 1, at[a] + ball.reach(a)) >> 4;
      double* near = near_[a].data();
      double* far = far_[a].data();
      double* near_block = near_block_[a].data();
      for (int t = 0; t <= last[a] - first[a]; ++t) {
        for (int j = 0; j < 4; ++j) {
          const int low = 16 * (first[a] + t) + 4 * j, high = low + 3;
          const int x = at[a];
          near[4 * t + j] = geometry.along(a, x < low ? low - x : (x > high ? x - high : 0));
          far[4 * t + j] = geometry.along(a, std::max(std::abs(low - x), std::abs(high - x)));
        }
        near_block[t] = std::min(std::min(near[4 * t], near[4 * t + 1]),
                                 std::min(near[4 * t + 2], near[4 * t + 3]));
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
          const double* near0 = &near_[0][4 * (t0 - first[0])];
          const double* near1 = &near_[1][4 * (t1 - first[1])];
          const double* near2 = &near_[2][4 * (t2 - first[2])];
          const double* far0 = &far_[0][4 * (t0 - first[0])];
          const double* far1 = &far_[1][4 * (t1 - first[1])];
          const double* far2 = &far_[2][4 * (t2 - first[2])];
          for (std::uint64_t set = block; set != 0; set &= set - 1) {
            const int j = lowest_bit(set);
            const int j0 = j & 3, j1 = (j >> 2) & 3, j2 = j >> 4;
            if (!((near0[j0] + near1[j1]) + near2[j2] < squared)) continue;
            const int b0 = 4 * t0 + j0, b1 = 4 * t1 + j1, b2 = 4 * t2 + j2;
            std::uint64_t& word = bricks_[brick_index(b0, b1, b2)];
            std::uint64_t hit = word;
            // A brick the ball's surface cuts: its voxels line by line.
            if (!((far0[j0] + far1[j1]) + far2[j2] < squared)) {
              hit = inside(hit, ball, r, c, s, b0, b1, b2);
              if (hit == 0) continue;
            }
            word &= ~hit;
            if (word == 0) block &= ~(std::uint64_t(1) << j);
            left_ -= popcount(hit);
            const R_xlen_t base = brick_offset(b0, b1, b2);
            for (; hit != 0; hit &= hit - 1) write(base + offset_[lowest_bit(hit)]);
          }
        }
      }
    }
    return looked;
  }

 private:
  // The voxels of `word`, brick (b0, b1, b2), inside the ball around
  // (r, c, s): the lines of the brick that hold any, each through the
  // ball's half length there.
  static std::uint64_t inside(std::uint64_t word, const BallLines& ball, int r, int c, int s, int b0,
                              int b1, int b2) {
    // Bit 4 j set where line j of the brick holds a voxel.
    std::uint64_t lines = word | (word >> 1);
    lines = (lines | (lines >> 2)) & 0x1111111111111111ULL;
    std::uint64_t m = 0;
    const int low = 4 * b0;
    for (; lines != 0; lines &= lines - 1) {
      const int shift = lowest_bit(lines);
      const int j = shift >> 2;
      const int h = ball.half(std::abs(4 * b1 + (j & 3) - c), std::abs(4 * b2 + (j >> 2) - s));
      if (h < 0) continue;
      const int top = std::max(r - h, low) - low;
      const int bottom = std::min(r + h, low + 3) - low;
      if (top > bottom) continue;
      m |= ((std::uint64_t(2) << bottom) - (std::uint64_t(1) << top)) << shift;
    }
    return word & m;
  }

  std::size_t brick_index(int b0, int b1, int b2) const {
    return static_cast<std::size_t>(b0) +
           static_cast<std::size_t>(b0_) * (static_cast<std::size_t>(b1) + static_cast<std::size_t>(b1_) * b2);
  }
  std::size_t block_index(int t0, int t1, int t2) const {
    return static_cast<std::size_t>(t0) +
           static_cast<std::size_t>(s0_) * (static_cast<std::size_t>(t1) + static_cast<std::size_t>(s1_) * t2);
  }
  static int sub_brick(int b0, int b1, int b2) { return (b0 & 3) + 4 * (b1 & 3) + 16 * (b2 & 3); }
  R_xlen_t brick_offset(int b0, int b1, int b2) const {
    return 4 * static_cast<R_xlen_t>(b0) + rows_ * (4 * static_cast<R_xlen_t>(b1)) + plane_ * (4 * static_cast<R_xlen_t>(b2));
  }
  static int popcount(std::uint64_t word) {
#if defined(__GNUC__)
    return __builtin_popcountll(word);
#else
    int count = 0;
    for (; word != 0; word &= word - 1) ++count;
    return count;
#endif
  }

  int rows_, cols_, slices_;
  int b0_, b1_, b2_;
  int s0_, s1_, s2_;
  R_xlen_t plane_;
  std::vector<std::uint64_t> bricks_;
  std::vector<std::uint64_t> blocks_;
  R_xlen_t offset_[64];
  R_xlen_t left_ = 0;
  // Scratch of paint(), per axis.
  std::vector<double> near_[3], far_[3], near_block_[3];
};

}  // namespace thickness_3d
}  // namespace vasko

#endif  // VASKO_DISTANCE_LOCAL_THICKNESS_3D_BRICKS_H
