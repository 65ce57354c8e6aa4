// Placeholder until the algorithm lands.
#include "binding/routines.h"

ImageMatrix k3m_cpp(ImageMatrix image, int max_iter) {
  (void)image;
  (void)max_iter;
  Rcpp::stop("k3m_cpp is not implemented yet.");
}
