// The working volume of Lee–Kashyap–Chu thinning: the image copied into a
// padded byte volume in (p, r, c) order with c fastest, one voxel of
// background on every side, and copied back into a new integer array of
// the input's shape.
//
// Axes: a volume's first dimension (rows) is p, its columns r and its
// slices c, so that the raster order of the work (p outer, c inner) is the
// order in which scikit-image's skeletonize_3d visits a C-ordered array of
// the same shape. A matrix, and a volume of one slice, is a plane (p of
// extent 1, rows as r, columns as c), as scikit-image takes a 2-D image.
//
// Both the literal path and the fast path work on this volume; only what
// they do in it differs.
#ifndef VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_VOLUME_H
#define VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_VOLUME_H

#include <Rcpp.h>

#include "image/image_shape.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vasko {

struct LkcVolume {
  ImageShape shape;
  // Extents of the work without its padding.
  int P = 0, R = 0, C = 0;
  // The offset in the R array of one step along p, r and c.
  R_xlen_t step_p = 0, step_r = 0, step_c = 0;
  // Padded strides: one row of c, one plane of (r, c).
  R_xlen_t row = 0, plane = 0;
  // 0/1 bytes; the slack at the end lets 32 bytes be loaded at any voxel.
  std::vector<std::uint8_t> voxels;

  R_xlen_t offset(int p, int r, int c) const {
    return (static_cast<R_xlen_t>(p + 1) * (R + 2) + (r + 1)) * (C + 2) + (c + 1);
  }
};

// The frame of an image of this shape, with its voxels still unset.
inline LkcVolume lkc_frame(const ImageShape& shape) {
  LkcVolume v;
  v.shape = shape;
  if (shape.slices == 1) {
    v.P = 1;
    v.R = shape.rows;
    v.C = shape.cols;
    v.step_p = 0;
    v.step_r = 1;
    v.step_c = shape.rows;
  } else {
    v.P = shape.rows;
    v.R = shape.cols;
    v.C = shape.slices;
    v.step_p = 1;
    v.step_r = shape.rows;
    v.step_c = static_cast<R_xlen_t>(shape.rows) * shape.cols;
  }
  v.row = v.C + 2;
  v.plane = static_cast<R_xlen_t>(v.R + 2) * v.row;
  return v;
}

// Copies the image in, c in blocks so that both sides are read and written
// along short runs. False when a value other than 0 and 1 is met (the work
// is then incomplete).
template <typename T>
bool lkc_fill(LkcVolume& v, const T* image) {
  v.voxels.assign(static_cast<std::size_t>(v.plane) * (v.P + 2) + 64, 0);
  constexpr int block = 16;
  unsigned int bits = 0;
  for (int r = 0; r < v.R; ++r) {
    for (int c0 = 0; c0 < v.C; c0 += block) {
      const int c1 = std::min(v.C, c0 + block);
      for (int p = 0; p < v.P; ++p) {
        const T* in = image + p * v.step_p + r * v.step_r;
        std::uint8_t* out = v.voxels.data() + v.offset(p, r, 0);
        for (int c = c0; c < c1; ++c) {
          const unsigned int x = static_cast<unsigned int>(in[c * v.step_c]);
          bits |= x;
          out[c] = static_cast<std::uint8_t>(x & 1u);
        }
      }
      if (bits > 1u) return false;
    }
  }
  return true;
}

// The work as a new integer array with the input's "dim".
template <typename T>
void lkc_write(const LkcVolume& v, T* data) {
  constexpr int block = 16;
  for (int r = 0; r < v.R; ++r) {
    for (int c0 = 0; c0 < v.C; c0 += block) {
      const int c1 = std::min(v.C, c0 + block);
      for (int p = 0; p < v.P; ++p) {
        T* to = data + p * v.step_p + r * v.step_r;
        const std::uint8_t* from = v.voxels.data() + v.offset(p, r, 0);
        for (int c = c0; c < c1; ++c) to[c * v.step_c] = static_cast<T>(from[c]);
      }
    }
  }
}

// The thinned volume in R's storage: raw for a raw volume (a byte a voxel),
// integer otherwise.
inline Rcpp::RObject lkc_result(const LkcVolume& v, SEXP image) {
  const bool bytes = TYPEOF(image) == RAWSXP;
  Rcpp::RObject out(Rf_allocVector(bytes ? RAWSXP : INTSXP, v.shape.size()));
  out.attr("dim") = Rf_getAttrib(image, R_DimSymbol);
  if (bytes) {
    lkc_write(v, RAW(out));
  } else {
    lkc_write(v, INTEGER(out));
  }
  return out;
}

// The image's voxels in the work: integer, logical and raw arrays are read
// as they are. False when the image holds anything but 0 and 1.
inline bool lkc_load(LkcVolume& v, SEXP image) {
  switch (TYPEOF(image)) {
    case INTSXP:
    case LGLSXP:
      return lkc_fill(v, INTEGER(image));
    case RAWSXP:
      return lkc_fill(v, RAW(image));
    default:
      Rcpp::stop("The volume must be an integer, logical or raw array.");
  }
}

// The six border directions in the order they are peeled: r-, r+, c+, c-,
// p+, p- (a plane has only the first four). Each is the offset of the
// neighbour that must be background.
inline int lkc_borders(const LkcVolume& v, R_xlen_t offsets[6]) {
  offsets[0] = -v.row;
  offsets[1] = v.row;
  offsets[2] = 1;
  offsets[3] = -1;
  offsets[4] = v.plane;
  offsets[5] = -v.plane;
  return v.P == 1 ? 4 : 6;
}

// The voxels that may be deleted: all (the volume on background) or, with
// the border kept, those off the outermost layer (a plane's single p layer
// is not a border). Half-open ranges of unpadded coordinates.
struct LkcRange {
  int p0, p1, r0, r1, c0, c1;
};

inline LkcRange lkc_range(const LkcVolume& v, bool keep_border) {
  if (!keep_border) return {0, v.P, 0, v.R, 0, v.C};
  const int p_in = v.P == 1 ? 0 : 1;
  return {p_in, v.P - p_in, 1, v.R - 1, 1, v.C - 1};
}

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_VOLUME_H
