// The distance transform of an image that is already binary, with the check
// of its values folded into the transform's own first pass: one read of the
// pixels fewer than checking them first, for the usual input of
// distance_transform(). The values are read in place, never coerced: only
// integer and logical matrices qualify, and anything else, or any value
// that a binary image does not hold, gives NULL, so that the caller can
// take the checking path with its messages.
#include "binding/routines.h"
#include "distance/chamfer_distance.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

SEXP distance_transform_if_binary_cpp(SEXP image, int metric, Rcpp::NumericVector spacing) {
  if (metric < 0 || metric > 2) {
    Rcpp::stop("Unknown metric code passed to distance_transform_if_binary_cpp.");
  }
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  if (metric != 0 && !pixel.unit()) {
    Rcpp::stop("The city-block and chessboard metrics take only unit spacing.");
  }
  const int type = TYPEOF(image);
  if ((type != INTSXP && type != LGLSXP) || !Rf_isMatrix(image)) return R_NilValue;
  // A logical vector stores its values as int, TRUE as 1 and NA as INT_MIN.
  const int* pixels = type == LGLSXP ? LOGICAL(image) : INTEGER(image);
  const int nrow = Rf_nrows(image);
  const int ncol = Rf_ncols(image);

  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  bool binary;
  if (metric == 0) {
    vasko::EuclideanOutputs outputs;
    outputs.distance = result.begin();
    binary = vasko::exact_euclidean_transform_if_binary(pixels, nrow, ncol, pixel, outputs);
  } else {
    binary = vasko::chamfer_distance_if_binary(pixels, nrow, ncol, metric == 2, result.begin());
  }
  if (!binary) return R_NilValue;
  return result;
}
