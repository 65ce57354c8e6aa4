// Distance of every pixel to the nearest background pixel of the image:
// exact Euclidean, city-block (4-neighbour) or chessboard (8-neighbour),
// by the integer code of the table in distance/distance_metrics.h.
//
// The Euclidean metric is the exact separable transform of
// distance/euclidean_distance.cpp; the other two are the two-pass chamfer
// transforms of distance/chamfer_distance.cpp.
//
// Only pixels inside the image count: positions beyond the border are
// neither background nor foreground, so a border pixel is not at distance 1
// from the outside, and an image without background is +Inf everywhere.
#include "binding/routines.h"
#include "distance/distance_metrics.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

DistanceMatrix distance_transform_cpp(ImageMatrix image, int metric) {
  // The code is checked before the image is read or anything allocated.
  const vasko::DistanceMetric* row = vasko::distance_metric_coded(metric);
  if (row == nullptr) Rcpp::stop("Unknown metric code passed to distance_transform_cpp.");
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(image.nrow(), image.ncol());
  row->transform(image.begin(), image.nrow(), image.ncol(), vasko::PixelSpacing(), false,
                 result.begin());
  return result;
}

// Exact Euclidean distances with a pixel size along rows and along columns.
DistanceMatrix euclidean_distance_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(image.nrow(), image.ncol());
  vasko::euclidean_metric(image.begin(), image.nrow(), image.ncol(), pixel, false,
                          result.begin());
  return result;
}
