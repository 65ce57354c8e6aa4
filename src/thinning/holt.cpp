// Placeholder until the algorithm lands.
#include "binding/routines.h"

ImageMatrix holt_cpp(ImageMatrix image, int max_iter) {
  (void)image;
  (void)max_iter;
  Rcpp::stop("holt_cpp is not implemented yet.");
}
