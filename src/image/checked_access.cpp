// Internal routine for the tests: one read and one write through the checked
// element access at a linear offset, on a copy of the image, so that a test
// can see which offsets warn and that nothing outside the matrix is touched.
#include "binding/routines.h"
#include "image/image_matrix.h"

// The value read at `offset` (0 when out of range) and the copy after 99
// was written there.
Rcpp::List checked_access_cpp(ImageMatrix image, double offset) {
  ImageMatrix copy = Rcpp::clone(image);
  vasko::CheckedImage view(copy);
  const R_xlen_t k = static_cast<R_xlen_t>(offset);
  const int read = view.get(k);
  view.set(k, 99);
  return Rcpp::List::create(Rcpp::Named("read") = read, Rcpp::Named("image") = copy);
}
