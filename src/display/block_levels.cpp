// A binary image and its skeleton as levels, one per factor x factor block:
// 1 background, 2 foreground, 3 skeleton, each block showing the highest
// level of its pixels, so that one-pixel lines stay visible however far the
// image is reduced.
#include "binding/routines.h"
#include "display/blocks.h"

ImageMatrix block_levels_cpp(SEXP image, SEXP skeleton, int factor) {
  vasko::checked_block_factor(factor);
  int nrow = 0, ncol = 0;
  vasko::matrix_size(image, nrow, ncol);
  if (skeleton != R_NilValue) {
    int skeleton_rows = 0, skeleton_cols = 0;
    vasko::matrix_size(skeleton, skeleton_rows, skeleton_cols);
    if (skeleton_rows != nrow || skeleton_cols != ncol) {
      Rcpp::stop("The skeleton must have the image's dimensions.");
    }
  }
  ImageMatrix levels(vasko::block_count(nrow, factor), vasko::block_count(ncol, factor));
  std::fill(levels.begin(), levels.end(), 1);
  int* out = levels.begin();
  vasko::visit_values(image, [&](auto values) {
    vasko::mark_nonzero_blocks(values, nrow, ncol, factor, 2, out);
  });
  if (skeleton != R_NilValue) {
    vasko::visit_values(skeleton, [&](auto values) {
      vasko::mark_nonzero_blocks(values, nrow, ncol, factor, 3, out);
    });
  }
  return levels;
}
