// Placeholder until the algorithm lands.
#include "binding/routines.h"

ImageMatrix hilditch_cpp(ImageMatrix image, int max_iter) {
  (void)image;
  (void)max_iter;
  Rcpp::stop("hilditch_cpp is not implemented yet.");
}
