// How thin a skeleton is, in one read: its pixel count, its removable
// pixels (two or more of eight neighbours and Yokoi's 8-connectivity number
// 1, so that deleting one alone keeps every piece and hole) and whether
// some 2 x 2 block is all foreground. Non-zero values, NA too, are
// foreground; outside the image is background.
#include "binding/routines.h"
#include "display/blocks.h"

namespace {

template <typename T>
Rcpp::NumericVector thinness(const T* x, int nrow, int ncol) {
  auto on = [&](int r, int c) {
    return r >= 0 && r < nrow && c >= 0 && c < ncol &&
           x[static_cast<R_xlen_t>(c) * nrow + r] != 0;
  };
  // Counter-clockwise from east: E, NE, N, NW, W, SW, S, SE.
  static const int dr[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  static const int dc[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  double pixels = 0, removable = 0;
  bool full_block = false;
  for (int c = 0; c < ncol; ++c) {
    const T* column = x + static_cast<R_xlen_t>(c) * nrow;
    for (int r = 0; r < nrow; ++r) {
      if (column[r] == 0) continue;
      ++pixels;
      if (!full_block && on(r + 1, c) && on(r, c + 1) && on(r + 1, c + 1)) full_block = true;
      bool y[8];
      int neighbours = 0;
      for (int k = 0; k < 8; ++k) {
        y[k] = !on(r + dr[k], c + dc[k]);
        neighbours += !y[k];
      }
      int connectivity = 0;
      for (int k = 0; k < 8; k += 2) connectivity += y[k] && !(y[(k + 1) % 8] && y[(k + 2) % 8]);
      if (connectivity == 1 && neighbours >= 2) ++removable;
    }
  }
  return Rcpp::NumericVector::create(Rcpp::Named("pixels") = pixels,
                                     Rcpp::Named("removable") = removable,
                                     Rcpp::Named("full_block") = full_block);
}

}  // namespace

Rcpp::NumericVector skeleton_thinness_cpp(SEXP image) {
  int nrow = 0, ncol = 0;
  vasko::matrix_size(image, nrow, ncol);
  Rcpp::NumericVector result;
  vasko::visit_values(image, [&](auto values) { result = thinness(values, nrow, ncol); });
  return result;
}
