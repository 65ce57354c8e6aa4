// Placeholder until the algorithm lands.
#include "binding/routines.h"

DistanceMatrix distance_transform_cpp(ImageMatrix image, int metric) {
  (void)image;
  (void)metric;
  Rcpp::stop("distance_transform_cpp is not implemented yet.");
}
