// Placeholder until the algorithm lands.
#include "binding/routines.h"

ImageMatrix lee_cpp(ImageMatrix image, int max_iter) {
  (void)image;
  (void)max_iter;
  Rcpp::stop("lee_cpp is not implemented yet.");
}
