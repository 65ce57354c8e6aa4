// Links and classes of skeleton pixels; the rules are in skeleton_pixels.h.
#include "analysis/skeleton_pixels.h"

#include "binding/routines.h"

namespace {

// Bit k set when the neighbour in direction k is a skeleton pixel.
std::uint8_t skeleton_neighbours(const vasko::CheckedImage& image, int r, int c) {
  std::uint8_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    const int rr = r + vasko::direction_row[k];
    const int cc = c + vasko::direction_col[k];
    if (rr < 0 || rr >= image.nrow() || cc < 0 || cc >= image.ncol()) continue;
    if (image.get(rr, cc) != 0) mask |= static_cast<std::uint8_t>(1u << k);
  }
  return mask;
}

bool has(std::uint8_t mask, int k) { return (mask >> (k & 7)) & 1u; }

// A diagonal link is dropped when either axial neighbour beside it is set.
std::uint8_t links_of(std::uint8_t neighbours) {
  std::uint8_t links = neighbours;
  for (int k = 1; k < 8; k += 2) {
    if (has(neighbours, k - 1) || has(neighbours, k + 1)) {
      links &= static_cast<std::uint8_t>(~(1u << k));
    }
  }
  return links;
}

// The pixel is a corner of a 2 x 2 block when a diagonal neighbour and the
// two axial neighbours beside it are all set.
bool in_block(std::uint8_t neighbours) {
  for (int k = 1; k < 8; k += 2) {
    if (has(neighbours, k - 1) && has(neighbours, k) && has(neighbours, k + 1)) {
      return true;
    }
  }
  return false;
}

vasko::PixelClass class_of(std::uint8_t neighbours, std::uint8_t links) {
  if (in_block(neighbours)) return vasko::kJunctionPixel;
  int degree = 0;
  for (int k = 0; k < 8; ++k) degree += has(links, k);
  switch (degree) {
    case 0: return vasko::kIsolatedPixel;
    case 1: return vasko::kEndPixel;
    case 2: return vasko::kPathPixel;
    default: return vasko::kJunctionPixel;
  }
}

}  // namespace

namespace vasko {

SkeletonPixels classify_pixels(const CheckedImage& image) {
  SkeletonPixels skeleton;
  skeleton.nrow = image.nrow();
  skeleton.ncol = image.ncol();
  const R_xlen_t size = image.size();
  skeleton.links.assign(size, 0);
  skeleton.classes.assign(size, kBackground);
  for (int c = 0; c < skeleton.ncol; ++c) {
    for (int r = 0; r < skeleton.nrow; ++r) {
      const R_xlen_t k = image.offset(r, c);
      if (image.get(k) == 0) continue;
      const std::uint8_t neighbours = skeleton_neighbours(image, r, c);
      skeleton.links[k] = links_of(neighbours);
      skeleton.classes[k] = class_of(neighbours, skeleton.links[k]);
      skeleton.pixels.push_back(k);
    }
  }
  return skeleton;
}

}  // namespace vasko

ImageMatrix skeleton_classes_cpp(ImageMatrix image) {
  ImageMatrix result = Rcpp::clone(image);
  vasko::CheckedImage input(image);
  const vasko::SkeletonPixels skeleton = vasko::classify_pixels(input);
  vasko::CheckedImage output(result);
  for (R_xlen_t k = 0; k < output.size(); ++k) output.set(k, skeleton.classes[k]);
  return result;
}
