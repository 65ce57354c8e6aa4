// Connected components kept as a union-find forest inside one integer matrix
// of the image's shape, so that labelling needs no memory beyond its result.
//
// After build_pixel_forest() every member pixel (foreground: value != 0, NA
// included; or background: value == 0) holds offset + 1 of a member pixel of
// the same component at an offset not larger than its own, and every other
// pixel holds 0. A root holds its own offset + 1, and the root of a
// component is its first pixel in column-major order (unions keep the
// smaller root). Following the links from any pixel therefore only moves
// backwards in storage, which lets one forward scan replace every link by a
// final value: when a pixel is reached, the pixel it points to has already
// been rewritten.
//
// Offsets + 1 must fit an int, so the image has fewer than INT_MAX pixels.
#ifndef VASKO_CLEANUP_PIXEL_FOREST_H
#define VASKO_CLEANUP_PIXEL_FOREST_H

#include "image/image_matrix.h"

#include <climits>

namespace vasko {

// Refuses images whose offsets + 1 would not fit an int.
inline void check_forest_size(R_xlen_t size, const char* routine) {
  if (size >= INT_MAX) {
    Rcpp::stop("%s handles images of fewer than %d pixels.", routine, INT_MAX);
  }
}

// The root link of the component holding `link` (an offset + 1), halving
// the path on the way so that later searches are short.
inline int find_root(int* forest, int link) {
  while (forest[link - 1] != link) {
    const int parent = forest[link - 1];
    forest[link - 1] = forest[parent - 1];
    link = forest[link - 1];
  }
  return link;
}

// Joins the components of two links; returns the surviving (smaller) root.
inline int unite(int* forest, int a, int b) {
  a = find_root(forest, a);
  b = find_root(forest, b);
  if (a == b) return a;
  if (a < b) {
    forest[b - 1] = a;
    return a;
  }
  forest[a - 1] = b;
  return b;
}

// One column-major scan. Each member pixel looks at the members it can
// touch among those already visited: north (r - 1, c), and in the previous
// column west (r, c - 1), with 8-connectivity also north-west and
// south-west. With 8-connectivity, a member to the west already shares a
// component with the other three (they all touch it), and north shares one
// with north-west, so at most one union is needed per pixel.
template <typename IsMember>
void build_pixel_forest(const int* image, int* forest, int nrow, int ncol,
                        bool eight_connected, IsMember is_member) {
  const R_xlen_t n = nrow;
  for (int c = 0; c < ncol; ++c) {
    for (int r = 0; r < nrow; ++r) {
      const R_xlen_t k = c * n + r;
      if (!is_member(image[k])) {
        forest[k] = 0;
        continue;
      }
      const bool has_north = r > 0 && is_member(image[k - 1]);
      const bool has_west = c > 0 && is_member(image[k - n]);
      int link = static_cast<int>(k) + 1;
      if (eight_connected) {
        const bool has_north_west = r > 0 && c > 0 && is_member(image[k - n - 1]);
        const bool has_south_west = r < nrow - 1 && c > 0 && is_member(image[k - n + 1]);
        if (has_west) {
          link = forest[k - n];
        } else if (has_north || has_north_west) {
          link = has_north ? forest[k - 1] : forest[k - n - 1];
          if (has_south_west) link = unite(forest, link, forest[k - n + 1]);
        } else if (has_south_west) {
          link = forest[k - n + 1];
        }
      } else if (has_north && has_west) {
        link = unite(forest, forest[k - 1], forest[k - n]);
      } else if (has_north) {
        link = forest[k - 1];
      } else if (has_west) {
        link = forest[k - n];
      }
      forest[k] = link;
    }
  }
}

inline bool is_foreground(int value) { return value != 0; }
inline bool is_background(int value) { return value == 0; }

// Replaces the forest by labels 1, 2, ... in the column-major order of each
// component's first pixel (0 stays 0); returns the number of components.
inline int number_components(int* forest, R_xlen_t size) {
  int count = 0;
  for (R_xlen_t k = 0; k < size; ++k) {
    const int link = forest[k];
    if (link == 0) continue;
    // A root is met before every other pixel of its component; any other
    // pixel points back at one already rewritten.
    forest[k] = link == k + 1 ? ++count : forest[link - 1];
  }
  return count;
}

}  // namespace vasko

#endif  // VASKO_CLEANUP_PIXEL_FOREST_H
