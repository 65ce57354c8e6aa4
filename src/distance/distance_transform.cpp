// Distance of every pixel to the nearest background pixel of the image:
// exact Euclidean, city-block (4-neighbour) or chessboard (8-neighbour).
//
// The Euclidean metric is the exact separable transform of
// distance/euclidean_distance.cpp; the other two are the two-pass chamfer
// transforms of distance/chamfer_distance.cpp.
//
// Only pixels inside the image count: positions beyond the border are
// neither background nor foreground, so a border pixel is not at distance 1
// from the outside, and an image without background is +Inf everywhere.
#include "binding/routines.h"
#include "distance/chamfer_distance.h"
#include "distance/distance_metrics.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

namespace {

DistanceMatrix chamfer_distance(const ImageMatrix& image, bool chessboard) {
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(image.nrow(), image.ncol());
  vasko::chamfer_distance(image, chessboard, result.begin());
  return result;
}

}  // namespace

DistanceMatrix distance_transform_cpp(ImageMatrix image, int metric) {
  // The code is checked before the image is read or anything allocated.
  const vasko::DistanceMetricRow* row = vasko::distance_metric_coded(metric);
  if (row == nullptr) Rcpp::stop("Unknown metric code passed to distance_transform_cpp.");
  if (row->metric == vasko::DistanceMetric::euclidean) {
    return euclidean_distance_cpp(image, Rcpp::NumericVector::create(1.0, 1.0));
  }
  return chamfer_distance(image, row->metric == vasko::DistanceMetric::chessboard);
}

// Exact Euclidean distances with a pixel size along rows and along columns.
DistanceMatrix euclidean_distance_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(image.nrow(), image.ncol());
  vasko::EuclideanOutputs outputs;
  outputs.distance = result.begin();
  vasko::exact_euclidean_transform(image, pixel, outputs);
  return result;
}
