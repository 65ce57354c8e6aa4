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

template <typename F>
auto with_voxels(SEXP image, const char* routine, F&& f) {
  switch (TYPEOF(image)) {
    case INTSXP:
      return f(static_cast<const int*>(INTEGER(image)));
    case LGLSXP:
      return f(static_cast<const int*>(LOGICAL(image)));
    case RAWSXP:
      return f(static_cast<const Rbyte*>(RAW(image)));
    default: {
      if (!Rf_isNumeric(image)) Rcpp::stop("%s takes an integer, logical, double or raw array.", routine);
      Rcpp::IntegerVector coerced(image);
      return f(static_cast<const int*>(coerced.begin()));
    }
  }
}

}  // namespace vasko

#endif  // VASKO_IMAGE_VOXEL_READER_H
