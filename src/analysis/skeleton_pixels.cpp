// Links and classes of skeleton pixels; the rules are in skeleton_pixels.h.
#include "analysis/skeleton_pixels.h"

#include "binding/routines.h"

#include <algorithm>
#include <cmath>

namespace {

int popcount(vasko::LinkMask mask) {
  int n = 0;
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

int lowest_bit(vasko::LinkMask mask) {
#if defined(__GNUC__)
  return __builtin_ctz(mask);
#else
  int k = 0;
  while (!((mask >> k) & 1u)) ++k;
  return k;
#endif
}

template <typename T>
bool all_zero16(const T* values) {
  bool any = false;
  for (int k = 0; k < 16; ++k) any |= values[k] != 0;
  return !any;
}

// The 2-D order clockwise from north, then the straight step off the plane.
constexpr int plane_row[9] = {-1, -1, 0, 1, 1, 1, 0, -1, 0};
constexpr int plane_col[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};

}  // namespace

namespace vasko {

Neighbourhood::Neighbourhood(const ImageShape& shape)
    : shape_(shape), count_(shape.volume() ? 26 : 8) {
  for (int k = 0; k < count_; ++k) {
    // 0 ... 7 in the plane; then the straight step and the eight turns of
    // the slice before, then of the slice after.
    const int j = k < 8 ? k : (k - 8) % 9;
    const int turn = j == 0 && k >= 8 ? 8 : (k < 8 ? j : j - 1);
    dr_[k] = plane_row[turn];
    dc_[k] = plane_col[turn];
    ds_[k] = k < 8 ? 0 : (k < 17 ? -1 : 1);
    step_[k] = dr_[k] + static_cast<R_xlen_t>(shape.rows) *
                            (dc_[k] + static_cast<R_xlen_t>(shape.cols) * ds_[k]);
    const bool r = dr_[k] != 0, c = dc_[k] != 0, s = ds_[k] != 0;
    kind_[k] = r && c && s ? kCornerStep
               : r && c    ? kRowColStep
               : r && s    ? kRowSliceStep
               : c && s    ? kColSliceStep
               : r         ? kRowStep
               : c         ? kColStep
                           : kSliceStep;
  }
  for (int k = 0; k < count_; ++k) {
    for (int j = 0; j < count_; ++j) {
      if (dr_[j] == -dr_[k] && dc_[j] == -dc_[k] && ds_[j] == -ds_[k]) opposite_[k] = j;
      // j is a shorter way towards k: it keeps some of k's axes, as in k,
      // and leaves the others.
      const bool part = (dr_[j] == 0 || dr_[j] == dr_[k]) && (dc_[j] == 0 || dc_[j] == dc_[k]) &&
                        (ds_[j] == 0 || ds_[j] == ds_[k]);
      if (part && j != k) shorter_[k] |= LinkMask{1} << j;
    }
  }
}

bool Neighbourhood::inside(int r, int c, int s, int k) const {
  const int rr = r + dr_[k], cc = c + dc_[k], ss = s + ds_[k];
  return rr >= 0 && rr < shape_.rows && cc >= 0 && cc < shape_.cols && ss >= 0 &&
         ss < shape_.slices;
}

// Both loops visit the neighbours that are set, a few of the 8 or 26.
LinkMask Neighbourhood::links_of(LinkMask neighbours) const {
  LinkMask links = neighbours;
  for (LinkMask left = neighbours; left != 0; left &= left - 1) {
    const int k = lowest_bit(left);
    if ((neighbours & shorter_[k]) != 0) links &= ~(LinkMask{1} << k);
  }
  return links;
}

PixelClass Neighbourhood::class_of(LinkMask neighbours, LinkMask links) const {
  // A corner of a 2 x 2 square: a diagonal neighbour in a plane of two axes
  // and both pixels on the shorter ways to it.
  for (LinkMask left = neighbours; left != 0; left &= left - 1) {
    const int k = lowest_bit(left);
    if (kind_[k] < kRowColStep || kind_[k] == kCornerStep) continue;
    const LinkMask square = shorter_[k] | (LinkMask{1} << k);
    if ((neighbours & square) == square) return kJunctionPixel;
  }
  switch (popcount(links)) {
    case 0: return kIsolatedPixel;
    case 1: return kEndPixel;
    case 2: return kPathPixel;
    default: return kJunctionPixel;
  }
}

std::array<double, kStepKinds> kind_lengths(const PixelSpacing& spacing) {
  const double r = spacing.row, c = spacing.col, s = spacing.slice;
  return {r, c, s, spacing.diagonal(), std::sqrt(r * r + s * s), std::sqrt(c * c + s * s),
          std::sqrt(r * r + c * c + s * s)};
}

template <typename T>
SkeletonPixels classify_pixels(const T* data, const ImageShape& shape) {
  SkeletonPixels skeleton;
  skeleton.shape = shape;
  const R_xlen_t words = (shape.size() + 63) / 64;
  skeleton.member.assign(words, 0);
  const Neighbourhood around(shape);
  R_xlen_t p = 0;
  for (int s = 0; s < shape.slices; ++s) {
    for (int c = 0; c < shape.cols; ++c) {
      for (int r = 0; r < shape.rows; ++r, ++p) {
        // A skeleton is sparse: 16 background pixels at a time are passed
        // by one test (a branch-free reduction the compiler vectorises).
        if ((r & 15) == 0 && r + 16 <= shape.rows && all_zero16(data + p)) {
          r += 15;
          p += 15;
          continue;
        }
        if (data[p] == 0) continue;
        const LinkMask neighbours = around.neighbours(data, p, r, c, s);
        const LinkMask links = around.links_of(neighbours);
        skeleton.pixels.push_back(p);
        skeleton.links.push_back(links);
        skeleton.classes.push_back(around.class_of(neighbours, links));
        skeleton.member[p >> 6] |= std::uint64_t{1} << (p & 63);
      }
    }
  }
  skeleton.word_count.resize(words);
  skeleton.block_count.resize((words + 1023) / 1024);
  R_xlen_t before = 0, block_start = 0;
  for (R_xlen_t w = 0; w < words; ++w) {
    if ((w & 1023) == 0) {
      skeleton.block_count[w >> 10] = before;
      block_start = before;
    }
    skeleton.word_count[w] = static_cast<std::uint16_t>(before - block_start);
    before += SkeletonPixels::bit_count(skeleton.member[w]);
  }
  return skeleton;
}

template SkeletonPixels classify_pixels<int>(const int*, const ImageShape&);
template SkeletonPixels classify_pixels<Rbyte>(const Rbyte*, const ImageShape&);
template SkeletonPixels classify_pixels<double>(const double*, const ImageShape&);

}  // namespace vasko

ImageMatrix skeleton_classes_cpp(ImageMatrix image) {
  ImageMatrix result = Rcpp::clone(image);
  const vasko::SkeletonPixels skeleton =
      vasko::classify_pixels<int>(image.begin(), vasko::image_shape(image));
  skeleton.write_classes(result.begin());
  return result;
}

// The classes of a matrix or a volume as it is held (integer, logical,
// double or raw), as an integer array of its shape with no other attribute.
Rcpp::IntegerVector skeleton_classes_3d_cpp(SEXP image) {
  return vasko::visit_skeleton(image, [&](auto data, const vasko::ImageShape& shape) {
    const vasko::SkeletonPixels skeleton = vasko::classify_pixels(data, shape);
    Rcpp::IntegerVector result(shape.size());
    skeleton.write_classes(result.begin());
    result.attr("dim") = Rf_getAttrib(image, R_DimSymbol);
    return result;
  });
}
