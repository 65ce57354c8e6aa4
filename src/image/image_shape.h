// An image as every family sees it: its shape as R stores it, rows,
// columns and slices in R's array order (element (r, c, s) at offset
// (s * cols + c) * rows + r), and the size of its pixels (voxels in a
// volume) along each axis, with the one check of a spacing. A matrix is one
// slice; a volume is a three-dimensional array. The families that do not
// take volumes yet refuse them by this shape, never by assuming two
// dimensions.
#ifndef VASKO_IMAGE_IMAGE_SHAPE_H
#define VASKO_IMAGE_IMAGE_SHAPE_H

#include <Rcpp.h>

#include <cmath>

namespace vasko {

struct ImageShape {
  int rows = 0;
  int cols = 0;
  int slices = 1;
  // 2 for a matrix, 3 for a volume.
  int dimensions = 2;

  R_xlen_t size() const {
    return static_cast<R_xlen_t>(rows) * cols * slices;
  }
  bool volume() const { return dimensions == 3; }
};

// The shape from the "dim" attribute; anything but two or three
// dimensions is refused.
inline ImageShape image_shape(SEXP image) {
  SEXP dim = Rf_getAttrib(image, R_DimSymbol);
  const R_xlen_t n = Rf_xlength(dim);
  if (TYPEOF(dim) != INTSXP || (n != 2 && n != 3)) {
    Rcpp::stop("The image must be a matrix or a three-dimensional array.");
  }
  const int* d = INTEGER(dim);
  ImageShape shape;
  shape.rows = d[0];
  shape.cols = d[1];
  shape.slices = n == 3 ? d[2] : 1;
  shape.dimensions = static_cast<int>(n);
  return shape;
}

// The distance between the centres of two neighbours along each axis.
struct PixelSpacing {
  double row = 1.0;
  double col = 1.0;
  // A matrix has one slice; its spacing is never read.
  double slice = 1.0;
  bool unit() const { return row == 1.0 && col == 1.0 && slice == 1.0; }
  // The step between diagonal neighbours in a plane of rows and columns.
  double diagonal() const { return std::sqrt(row * row + col * col); }
};

// The spacing argument of a registered routine: one positive finite number
// per dimension of the image (`dimensions` is 2 or 3).
inline PixelSpacing checked_spacing(const Rcpp::NumericVector& spacing, int dimensions = 2) {
  bool ok = spacing.size() == dimensions;
  for (R_xlen_t k = 0; ok && k < spacing.size(); ++k) {
    ok = std::isfinite(spacing[k]) && spacing[k] > 0;
  }
  if (!ok) Rcpp::stop("The spacing must be one positive finite number per dimension of the image.");
  PixelSpacing out;
  out.row = spacing[0];
  out.col = spacing[1];
  if (dimensions == 3) out.slice = spacing[2];
  return out;
}

}  // namespace vasko

#endif  // VASKO_IMAGE_IMAGE_SHAPE_H
