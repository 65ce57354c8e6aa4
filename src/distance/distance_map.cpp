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
#include "distance/chamfer_distance.h"
#include "distance/distance_metrics.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

#include <string>

namespace {

Rcpp::List with_status(const char* status, SEXP result) {
  return Rcpp::List::create(Rcpp::Named("status") = status, Rcpp::Named("result") = result);
}

}  // namespace

Rcpp::List distance_map_cpp(SEXP image, std::string metric, Rcpp::NumericVector spacing,
                            bool zero_one_only) {
  const vasko::DistanceMetricRow& row = vasko::distance_metric_named(metric, "distance_map_cpp");
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  if (!row.takes_spacing && !pixel.unit()) {
    Rcpp::stop("The city-block and chessboard metrics take only unit spacing.");
  }
  const bool euclidean = row.metric == vasko::DistanceMetric::euclidean;
  const bool chessboard = row.metric == vasko::DistanceMetric::chessboard;
  if (!zero_one_only) {
    const ImageMatrix pixels = Rcpp::as<ImageMatrix>(image);
    if (euclidean) return with_status("ok", euclidean_distance_cpp(pixels, spacing));
    return with_status("ok", distance_transform_cpp(pixels, static_cast<int>(row.metric)));
  }

  const int type = TYPEOF(image);
  if ((type != INTSXP && type != LGLSXP) || !Rf_isMatrix(image)) {
    return with_status("not_binary", R_NilValue);
  }
  // A logical vector stores its values as int, TRUE as 1 and NA as INT_MIN.
  const int* pixels = type == LGLSXP ? LOGICAL(image) : INTEGER(image);
  const int nrow = Rf_nrows(image);
  const int ncol = Rf_ncols(image);

  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  bool binary;
  if (euclidean) {
    vasko::EuclideanOutputs outputs;
    outputs.distance = result.begin();
    binary = vasko::exact_euclidean_transform_if_binary(pixels, nrow, ncol, pixel, outputs);
  } else {
    binary = vasko::chamfer_distance_if_binary(pixels, nrow, ncol, chessboard, result.begin());
  }
  if (!binary) return with_status("not_binary", R_NilValue);
  return with_status("ok", result);
}
