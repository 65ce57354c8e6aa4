// The pixels of a skeleton, their links and their classes.
//
// Every non-zero value (NA included) is a skeleton pixel; outside the image
// is background, so pixels on the border are classified like any other.
//
// Links: two skeleton pixels that are 8-adjacent are linked, except that a
// diagonal pair is not linked when one of the two pixels 4-adjacent to both
// is a skeleton pixel too. The path then runs through that pixel, and a
// staircase (a diagonal line drawn with axial steps) stays a simple path
// instead of turning every corner into a junction.
//
// Classes, from the number of links: 0 isolated, 1 end, 2 path, 3 or more
// junction. A 2 x 2 block of skeleton pixels is not thin and has no single
// path through it, so its four pixels are junction pixels whatever their
// links; linking them as a path would make a loop around a hole that does
// not exist. Linked junction pixels form one junction (a cluster).
//
// Every rule looks only at the 3 x 3 neighbourhood, so nothing depends on
// the order in which pixels are visited.
#ifndef VASKO_ANALYSIS_SKELETON_PIXELS_H
#define VASKO_ANALYSIS_SKELETON_PIXELS_H

#include "image/image_matrix.h"

#include <cstdint>
#include <vector>

namespace vasko {

// Directions 0 ... 7 are the neighbours P2 ... P9 of image_matrix.h,
// clockwise from north: odd ones are diagonal, k + 4 (mod 8) is opposite k.
constexpr int direction_row[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int direction_col[8] = {0, 1, 1, 1, 0, -1, -1, -1};

inline int opposite_direction(int k) { return (k + 4) % 8; }
inline bool is_diagonal(int k) { return k % 2 == 1; }

// The codes that skeleton_classes_cpp() returns.
enum PixelClass : std::uint8_t {
  kBackground = 0,
  kEndPixel = 1,
  kPathPixel = 2,
  kJunctionPixel = 3,
  kIsolatedPixel = 4
};

struct SkeletonPixels {
  int nrow = 0;
  int ncol = 0;
  // Per offset: bit k set when the pixel is linked in direction k.
  std::vector<std::uint8_t> links;
  // Per offset: the PixelClass.
  std::vector<std::uint8_t> classes;
  // Offsets of the skeleton pixels, in column-major order.
  std::vector<R_xlen_t> pixels;

  // Only valid for a linked direction, which never leaves the image.
  R_xlen_t neighbour(R_xlen_t offset, int k) const {
    return offset + static_cast<R_xlen_t>(direction_col[k]) * nrow +
           direction_row[k];
  }
};

SkeletonPixels classify_pixels(const CheckedImage& image);

}  // namespace vasko

#endif  // VASKO_ANALYSIS_SKELETON_PIXELS_H
