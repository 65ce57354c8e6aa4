// The feature transform: for every pixel, the background pixel nearest to
// it under the exact Euclidean metric with a pixel spacing, from the same
// two passes as the distance transform (distance/euclidean_distance.cpp).
#include "binding/routines.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

Rcpp::List nearest_background_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  ImageMatrix row = vasko::fresh_matrix<INTSXP>(image.nrow(), image.ncol());
  ImageMatrix col = vasko::fresh_matrix<INTSXP>(image.nrow(), image.ncol());
  vasko::EuclideanOutputs outputs;
  outputs.nearest_row = row.begin();
  outputs.nearest_col = col.begin();
  vasko::exact_euclidean_transform(image, pixel, outputs);
  return Rcpp::List::create(Rcpp::Named("row") = row, Rcpp::Named("col") = col);
}
