// The shape of an image as R stores it: rows, columns and slices, in R's
// array order (element (r, c, s) at offset (s * cols + c) * rows + r). A
// matrix is one slice; a volume is a three-dimensional array. The families
// that do not take volumes yet refuse them by this shape, never by
// assuming two dimensions.
#ifndef VASKO_IMAGE_IMAGE_SHAPE_H
#define VASKO_IMAGE_IMAGE_SHAPE_H

#include <Rcpp.h>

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

}  // namespace vasko

#endif  // VASKO_IMAGE_IMAGE_SHAPE_H
