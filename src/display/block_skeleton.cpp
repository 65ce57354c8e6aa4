// A skeleton's picture reduced to one code per factor x factor block, from
// the pixel classes and the branch paths of its graph: 0 background, -1 the
// image's foreground, b > 0 branch b, -2 an isolated point, -3 a junction.
// In a block the junction shows over an isolated point, that over a
// branch, a branch over the image; among branches the one listed last in
// the paths, as drawing them in order one over the other would show it.
#include "binding/routines.h"
#include "display/blocks.h"

namespace {

constexpr int foreground = -1;
constexpr int isolated = -2;
constexpr int junction = -3;

}  // namespace

ImageMatrix block_skeleton_cpp(SEXP image, ImageMatrix classes, Rcpp::IntegerVector path_row,
                               Rcpp::IntegerVector path_col, Rcpp::IntegerVector path_branch,
                               int factor) {
  vasko::checked_block_factor(factor);
  const int nrow = classes.nrow(), ncol = classes.ncol();
  const int row_blocks = vasko::block_count(nrow, factor);
  ImageMatrix codes(row_blocks, vasko::block_count(ncol, factor));
  int* out = codes.begin();
  std::fill(codes.begin(), codes.end(), 0);
  if (image != R_NilValue) {
    int image_rows = 0, image_cols = 0;
    vasko::matrix_size(image, image_rows, image_cols);
    if (image_rows != nrow || image_cols != ncol) {
      Rcpp::stop("The image must have the skeleton's dimensions.");
    }
    // Marked 1 first, then made -1 so that every later code is above it.
    vasko::visit_values(image, [&](auto values) {
      vasko::mark_nonzero_blocks(values, nrow, ncol, factor, 1, out);
    });
    for (int& code : codes) code = -code;
  }
  const R_xlen_t steps = path_row.size();
  if (path_col.size() != steps || path_branch.size() != steps) {
    Rcpp::stop("The paths' rows, columns and branches must have the same length.");
  }
  for (R_xlen_t k = 0; k < steps; ++k) {
    const int r = path_row[k] - 1, c = path_col[k] - 1;
    if (r < 0 || r >= nrow || c < 0 || c >= ncol || path_branch[k] < 1) {
      Rcpp::stop("A path pixel lies outside the skeleton.");
    }
    int& code = out[static_cast<R_xlen_t>(c / factor) * row_blocks + r / factor];
    if (code >= foreground) code = path_branch[k];
  }
  const int* cls = classes.begin();
  for (int c = 0; c < ncol; ++c) {
    const int* column = cls + static_cast<R_xlen_t>(c) * nrow;
    int* blocks = out + static_cast<R_xlen_t>(c / factor) * row_blocks;
    for (int r = 0; r < nrow; ++r) {
      if (column[r] == 3) {
        blocks[r / factor] = junction;
      } else if (column[r] == 4 && blocks[r / factor] != junction) {
        blocks[r / factor] = isolated;
      }
    }
  }
  return codes;
}
