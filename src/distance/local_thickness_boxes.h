// Counts of the pixels still to paint in square boxes of 8, 32, 128, ...
// pixels a side, so that a large disc with no unpainted pixel in it is
// found so by looking at the few boxes along its edge and none inside.
#ifndef VASKO_DISTANCE_LOCAL_THICKNESS_BOXES_H
#define VASKO_DISTANCE_LOCAL_THICKNESS_BOXES_H

#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "distance/local_thickness_unpainted.h"

namespace vasko {

class UnpaintedBoxes {
 public:
  // Boxes over the map's unpainted pixels k with counted(k), as they are
  // now; only those may be removed later.
  template <typename Counted>
  UnpaintedBoxes(const Unpainted& map, int nrow, int ncol, Counted&& counted)
      : n_(nrow), ncol_(ncol) {
    int shift = first_shift;
    while (true) {
      Level level;
      level.shift = shift;
      level.rows = ((nrow - 1) >> shift) + 1;
      level.cols = ((ncol - 1) >> shift) + 1;
      level.count.assign(static_cast<std::size_t>(level.rows) * level.cols, 0);
      levels_.push_back(level);
      if (level.rows == 1 && level.cols == 1) break;
      shift += shift_step;
    }
    map.for_each([&](R_xlen_t k) {
      if (!counted(k)) return;
      const int r = static_cast<int>(k % n_);
      const int c = static_cast<int>(k / n_);
      ++levels_[0].count[box(levels_[0], r, c)];
    });
    for (std::size_t l = 1; l < levels_.size(); ++l) {
      const Level& below = levels_[l - 1];
      Level& level = levels_[l];
      for (int bc = 0; bc < below.cols; ++bc) {
        for (int br = 0; br < below.rows; ++br) {
          level.count[(br >> shift_step) + static_cast<std::size_t>(level.rows) * (bc >> shift_step)] +=
              below.count[br + static_cast<std::size_t>(below.rows) * bc];
        }
      }
    }
  }

  // Pixel (r, c) was painted (given as row and column: the painting knows
  // the column, and a division per pixel painted cost more than the rest).
  void remove(int r, int c) {
    for (Level& level : levels_) --level.count[box(level, r, c)];
  }

  // Whether a counted unpainted pixel (r, c) of the map has inside(r - rc, c - cc),
  // inside(dr, dc) being monotone in |dr| and in |dc|.
  template <typename Inside>
  bool any_inside(const Unpainted& map, int rc, int cc, Inside&& inside) const {
    const int top = static_cast<int>(levels_.size()) - 1;
    return search(map, top, 0, 0, rc, cc, inside);
  }

 private:
  static constexpr int first_shift = 3;
  static constexpr int shift_step = 2;
  struct Level {
    int shift = 0;
    int rows = 0;
    int cols = 0;
    std::vector<std::int32_t> count;
  };
  static std::size_t box(const Level& level, int r, int c) {
    return static_cast<std::size_t>(r >> level.shift) +
           static_cast<std::size_t>(level.rows) * static_cast<std::size_t>(c >> level.shift);
  }

  template <typename Inside>
  bool search(const Unpainted& map, int l, int br, int bc, int rc, int cc, Inside& inside) const {
    const Level& level = levels_[l];
    if (level.count[br + static_cast<std::size_t>(level.rows) * bc] == 0) return false;
    const long long side = 1LL << level.shift;
    const int r0 = static_cast<int>(br * side), c0 = static_cast<int>(bc * side);
    const int r1 = static_cast<int>(std::min<long long>(r0 + side, n_)) - 1;
    const int c1 = static_cast<int>(std::min<long long>(c0 + side, ncol_)) - 1;
    // The box's pixel nearest the centre along each axis.
    const int dr = rc < r0 ? r0 - rc : (rc > r1 ? rc - r1 : 0);
    const int dc = cc < c0 ? c0 - cc : (cc > c1 ? cc - c1 : 0);
    if (!inside(dr, dc)) return false;
    // A box wholly inside holds an unpainted pixel inside.
    const int far_r = std::max(std::abs(r0 - rc), std::abs(r1 - rc));
    const int far_c = std::max(std::abs(c0 - cc), std::abs(c1 - cc));
    if (inside(far_r, far_c)) return true;
    if (l == 0) {
      for (int c = c0; c <= c1; ++c) {
        const R_xlen_t first = c * n_ + r0, last = c * n_ + r1;
        for (R_xlen_t w = first >> 6; w <= (last >> 6); ++w) {
          std::uint64_t bits = map.word(w);
          if (w == (first >> 6)) bits &= ~std::uint64_t(0) << (first & 63);
          if (w == (last >> 6)) bits &= ~std::uint64_t(0) >> (63 - (last & 63));
          for (; bits != 0; bits &= bits - 1) {
            const int r = static_cast<int>((w << 6) + lowest_bit(bits) - c * n_);
            if (inside(r - rc, c - cc)) return true;
          }
        }
      }
      return false;
    }
    const Level& below = levels_[l - 1];
    const int scale = 1 << shift_step;
    for (int sc = 0; sc < scale; ++sc) {
      const int bc2 = bc * scale + sc;
      if (bc2 >= below.cols) break;
      for (int sr = 0; sr < scale; ++sr) {
        const int br2 = br * scale + sr;
        if (br2 >= below.rows) break;
        if (search(map, l - 1, br2, bc2, rc, cc, inside)) return true;
      }
    }
    return false;
  }

  R_xlen_t n_;
  int ncol_;
  std::vector<Level> levels_;
};

}  // namespace vasko

#endif  // VASKO_DISTANCE_LOCAL_THICKNESS_BOXES_H
