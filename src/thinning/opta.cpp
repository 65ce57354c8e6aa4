// Placeholder until the algorithm lands.
#include "binding/routines.h"

ImageMatrix opta_cpp(ImageMatrix image, int max_iter) {
  (void)image;
  (void)max_iter;
  Rcpp::stop("opta_cpp is not implemented yet.");
}
