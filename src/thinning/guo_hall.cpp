// Placeholder until the algorithm lands.
#include "binding/routines.h"

ImageMatrix guo_hall_cpp(ImageMatrix image, int max_iter) {
  (void)image;
  (void)max_iter;
  Rcpp::stop("guo_hall_cpp is not implemented yet.");
}
