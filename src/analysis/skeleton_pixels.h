// The pixels (voxels in a volume) of a skeleton, their links and classes.
//
// Every non-zero value (NA included) is a skeleton pixel; outside the image
// is background, so pixels on the border are classified like any other.
// A matrix is 8-connected, a volume 26-connected; a matrix is read as a
// volume of one slice, so the rules below are the same in both.
//
// Links: two skeleton pixels that are neighbours are linked, except that a
// diagonal pair is not linked when a skeleton pixel lies on a shorter way
// between them: one step away from the first along some, but not all, of
// the axes that the pair differs in (in a plane, one of the two pixels
// 4-adjacent to both). The path then runs through that pixel, and a
// staircase (a diagonal line drawn with shorter steps) stays a simple path
// instead of turning every corner into a junction. Links along one axis are
// never dropped, so linked pixels make the same components as neighbours.
//
// Classes, from the number of links: 0 isolated, 1 end, 2 path, 3 or more
// junction. A 2 x 2 square of skeleton pixels (in a volume: in any plane of
// two axes) is not thin and has no single path through it, so its four
// pixels are junction pixels whatever their links; linking them as a path
// would make a loop around a hole that does not exist. Linked junction
// pixels form one junction (a cluster).
//
// Every rule looks only at the 3 x 3 (x 3) neighbourhood, so nothing
// depends on the order in which pixels are visited.
#ifndef VASKO_ANALYSIS_SKELETON_PIXELS_H
#define VASKO_ANALYSIS_SKELETON_PIXELS_H

#include "image/image_shape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vasko {

// The codes that skeleton_classes_cpp() returns.
enum PixelClass : std::uint8_t {
  kBackground = 0,
  kEndPixel = 1,
  kPathPixel = 2,
  kJunctionPixel = 3,
  kIsolatedPixel = 4
};

// The kinds of steps, by the axes they cross: their lengths under a spacing
// are kind_lengths().
enum StepKind : int {
  kRowStep, kColStep, kSliceStep, kRowColStep, kRowSliceStep, kColSliceStep, kCornerStep,
  kStepKinds
};

// A skeleton pixel's neighbours as a bit mask over the directions.
using LinkMask = std::uint32_t;

// The neighbours of a pixel: directions 0 ... 7 lie in its slice, clockwise
// from north (the neighbours P2 ... P9 of image_matrix.h; odd ones are
// diagonal), 8 ... 16 in the slice before (straight back first, then the
// same turn from north) and 17 ... 25 in the slice after. A matrix has the
// first eight only. Branches leaving a pixel are numbered in this order.
class Neighbourhood {
 public:
  explicit Neighbourhood(const ImageShape& shape);

  int count() const { return count_; }
  int opposite(int k) const { return opposite_[k]; }
  int kind(int k) const { return kind_[k]; }
  // Only valid for a neighbour inside the image.
  R_xlen_t neighbour(R_xlen_t offset, int k) const { return offset + step_[k]; }

  // Bit k set for every skeleton pixel in direction k of the pixel at
  // offset p, (r, c, s); outside the image is background.
  template <typename T>
  LinkMask neighbours(const T* data, R_xlen_t p, int r, int c, int s) const {
    const bool interior = r > 0 && r + 1 < shape_.rows && c > 0 && c + 1 < shape_.cols &&
                          (count_ == 8 || (s > 0 && s + 1 < shape_.slices));
    LinkMask mask = 0;
    for (int k = 0; k < count_; ++k) {
      if (!interior && !inside(r, c, s, k)) continue;
      if (data[p + step_[k]] != 0) mask |= LinkMask{1} << k;
    }
    return mask;
  }

  LinkMask links_of(LinkMask neighbours) const;
  PixelClass class_of(LinkMask neighbours, LinkMask links) const;

 private:
  bool inside(int r, int c, int s, int k) const;

  ImageShape shape_;
  int count_ = 8;
  std::array<R_xlen_t, 26> step_{};
  std::array<int, 26> opposite_{};
  std::array<int, 26> kind_{};
  // The directions of the shorter ways that drop a diagonal link.
  std::array<LinkMask, 26> shorter_{};
  std::array<int, 26> dr_{}, dc_{}, ds_{};
};

// One length per StepKind: each the Euclidean length of the step under the
// spacing.
std::array<double, kStepKinds> kind_lengths(const PixelSpacing& spacing);

// The skeleton pixels by number, so that a volume costs a few bytes per
// skeleton voxel and 1.25 bits per voxel of the image: pixel i has its
// offset, class and links at index i, and a pixel's index is the number of
// skeleton pixels before it, counted from one bit per pixel and the counts
// kept per 64 pixels (relative to their block of 65 536) and per block.
struct SkeletonPixels {
  ImageShape shape;
  // Offsets of the skeleton pixels, in column-major order.
  std::vector<R_xlen_t> pixels;
  // Per pixel: the PixelClass, and bit k set when linked in direction k.
  std::vector<std::uint8_t> classes;
  std::vector<LinkMask> links;
  // Bit b of word w set for a skeleton pixel at offset 64 w + b; the
  // skeleton pixels before word w are block_count[w / 1024] +
  // word_count[w].
  std::vector<std::uint64_t> member;
  std::vector<std::uint16_t> word_count;
  std::vector<R_xlen_t> block_count;

  R_xlen_t count() const { return static_cast<R_xlen_t>(pixels.size()); }
  // The index of the pixel at `offset`, or -1 when it is background.
  R_xlen_t index_of(R_xlen_t offset) const {
    const R_xlen_t w = offset >> 6;
    const int bit = static_cast<int>(offset & 63);
    const std::uint64_t word = member[w];
    if (!((word >> bit) & 1u)) return -1;
    const std::uint64_t below = word & ((std::uint64_t{1} << bit) - 1);
    return block_count[w >> 10] + word_count[w] + bit_count(below);
  }
  static int bit_count(std::uint64_t word) {
#if defined(__GNUC__)
    return __builtin_popcountll(word);
#else
    int n = 0;
    for (; word != 0; word &= word - 1) ++n;
    return n;
#endif
  }
  // The class of every pixel of the image, 0 for the background.
  template <typename Out>
  void write_classes(Out* out) const {
    std::fill(out, out + shape.size(), Out(0));
    for (R_xlen_t i = 0; i < count(); ++i) out[pixels[i]] = classes[i];
  }
};

// T is the element type of the image as R holds it: int (integer or
// logical), double or Rbyte (raw).
template <typename T>
SkeletonPixels classify_pixels(const T* data, const ImageShape& shape);

// The classes projected along the slices onto a rows x cols matrix, each
// pixel showing the class that a picture draws over the others: junction,
// isolated, path or end, background.
Rcpp::IntegerMatrix project_classes(const SkeletonPixels& skeleton);

// Calls f(data, shape) with the elements of a skeleton matrix or volume as
// R holds them, integer, logical, double or raw, without a copy.
template <typename F>
auto visit_skeleton(SEXP image, F&& f) {
  const ImageShape shape = image_shape(image);
  switch (TYPEOF(image)) {
    case INTSXP:
      return f(static_cast<const int*>(INTEGER(image)), shape);
    case LGLSXP:
      return f(static_cast<const int*>(LOGICAL(image)), shape);
    case REALSXP:
      return f(static_cast<const double*>(REAL(image)), shape);
    case RAWSXP:
      return f(static_cast<const Rbyte*>(RAW(image)), shape);
    default:
      Rcpp::stop("The skeleton must be an integer, logical, double or raw matrix or volume.");
  }
}

}  // namespace vasko

#endif  // VASKO_ANALYSIS_SKELETON_PIXELS_H
