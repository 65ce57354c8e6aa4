// R's one door to the distance transform: the metric by its name in the
// table of distance/distance_metrics.h, with an explicit status.
//
// With `zero_one_only` the check of the values is folded into the
// transform's own first pass: one read of the pixels fewer than checking
// them first, for the usual input of distance_transform(). The values are
// then read in place, never coerced: only integer and logical matrices
// qualify, and anything else, or any value that a binary image does not
// hold, gives the status "not_binary", so that the caller can take the
// checking path with its messages. Without it, the image is converted to
// integer and every non-zero value is foreground, as in the registered
// routines.
#include "binding/routines.h"
#include "distance/distance_metrics.h"
#include "image/fresh_matrix.h"
#include "image/image_shape.h"

#include <string>

namespace {

Rcpp::List with_status(const char* status, SEXP result) {
  return Rcpp::List::create(Rcpp::Named("status") = status, Rcpp::Named("result") = result);
}

}  // namespace

Rcpp::List distance_map_cpp(SEXP image, std::string metric, Rcpp::NumericVector spacing,
                            bool zero_one_only) {
  const vasko::DistanceMetric& row = vasko::distance_metric_named(metric, "distance_map_cpp");
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  if (!row.takes_spacing && !pixel.unit()) {
    Rcpp::stop("The city-block and chessboard metrics take only unit spacing.");
  }
  Rcpp::RObject pixels = image;
  if (!zero_one_only) {
    pixels = Rcpp::as<ImageMatrix>(image);
  } else if ((TYPEOF(image) != INTSXP && TYPEOF(image) != LGLSXP) || !Rf_isMatrix(image)) {
    return with_status("not_binary", R_NilValue);
  }
  // A logical vector stores its values as int, TRUE as 1 and NA as INT_MIN.
  const int* values = TYPEOF(pixels) == LGLSXP ? LOGICAL(pixels) : INTEGER(pixels);
  const vasko::ImageShape shape = vasko::image_shape(pixels);
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(shape.rows, shape.cols);
  if (!row.transform(values, shape.rows, shape.cols, pixel, zero_one_only, result.begin())) {
    return with_status("not_binary", R_NilValue);
  }
  return with_status("ok", result);
}
