// The voxels of a compiled routine's input, read in place whatever their
// storage: integer, logical (TRUE as 1, NA as INT_MIN) or raw (one byte a
// voxel, so that a volume of 10^9 voxels costs 1 GB and is never widened).
// with_voxels() calls its function with a pointer of the matching type;
// routines template their reading on it. Every non-zero value is
// foreground whatever the type. Other types (double) are converted to
// integer first, by R's coercion, as Rcpp's IntegerVector would.
#ifndef VASKO_IMAGE_VOXEL_READER_H
#define VASKO_IMAGE_VOXEL_READER_H

#include <Rcpp.h>

namespace vasko {

// The image as with_voxels() reads it: itself when integer, logical or
// raw, else its coercion to integer (Rcpp's error for types that do not
// convert). Routines call it first, as an IntegerVector argument would
// convert the image before anything else.
inline Rcpp::RObject readable_voxels(SEXP image) {
  const int type = TYPEOF(image);
  if (type == INTSXP || type == LGLSXP || type == RAWSXP) return Rcpp::RObject(image);
  return Rcpp::RObject(Rcpp::IntegerVector(image));
}

template <typename F>
auto with_voxels(SEXP image, F&& f) {
  switch (TYPEOF(image)) {
    case INTSXP:
      return f(static_cast<const int*>(INTEGER(image)));
    case LGLSXP:
      return f(static_cast<const int*>(LOGICAL(image)));
    case RAWSXP:
      return f(static_cast<const Rbyte*>(RAW(image)));
    default: {
      Rcpp::IntegerVector coerced(image);
      return f(static_cast<const int*>(coerced.begin()));
    }
  }
}

}  // namespace vasko

#endif  // VASKO_IMAGE_VOXEL_READER_H
