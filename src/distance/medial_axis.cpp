// Placeholder until the algorithm lands.
#include "binding/routines.h"

Rcpp::List medial_axis_cpp(ImageMatrix image) {
  (void)image;
  Rcpp::stop("medial_axis_cpp is not implemented yet.");
}
