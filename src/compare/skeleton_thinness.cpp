// How thin a skeleton is, in one read: its pixel count, its removable
// pixels (two or more of eight neighbours and Yokoi's 8-connectivity number
// 1, so that deleting one alone keeps every piece and hole) and whether
// some 2 x 2 block is all foreground; and its topology, the 8-connected
// pieces of foreground and the 4-connected holes (background groups that do
// not touch the border), so that a comparison reads each skeleton once.
// Non-zero values, NA too, are foreground; outside the image is background.
#include "binding/routines.h"
#include "display/blocks.h"

#include <cstdint>
#include <vector>

namespace {

// The groups of pixels whose `on` is `foreground`, linked to 8 neighbours
// or to 4; with `skip_border`, groups touching the border are not counted.
double count_groups(const std::vector<std::uint8_t>& on, int nrow, int ncol, bool foreground,
                    int links, bool skip_border) {
  static const int dr[8] = {-1, 0, 1, 0, -1, -1, 1, 1};
  static const int dc[8] = {0, 1, 0, -1, -1, 1, -1, 1};
  std::vector<std::uint8_t> seen(on.size(), 0);
  std::vector<R_xlen_t> stack;
  double groups = 0;
  for (R_xlen_t start = 0; start < static_cast<R_xlen_t>(on.size()); ++start) {
    if (seen[start] || (on[start] != 0) != foreground) continue;
    bool border = false;
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const R_xlen_t k = stack.back();
      stack.pop_back();
      const int r = static_cast<int>(k % nrow), c = static_cast<int>(k / nrow);
      if (r == 0 || c == 0 || r == nrow - 1 || c == ncol - 1) border = true;
      for (int d = 0; d < links; ++d) {
        const int rr = r + dr[d], cc = c + dc[d];
        if (rr < 0 || rr >= nrow || cc < 0 || cc >= ncol) continue;
        const R_xlen_t n = static_cast<R_xlen_t>(cc) * nrow + rr;
        if (seen[n] || (on[n] != 0) != foreground) continue;
        seen[n] = 1;
        stack.push_back(n);
      }
    }
    if (!(skip_border && border)) ++groups;
  }
  return groups;
}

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
  std::vector<std::uint8_t> on_pixel(static_cast<size_t>(nrow) * ncol);
  for (size_t k = 0; k < on_pixel.size(); ++k) on_pixel[k] = x[k] != 0;
  const double pieces = count_groups(on_pixel, nrow, ncol, true, 8, false);
  const double holes = count_groups(on_pixel, nrow, ncol, false, 4, true);
  return Rcpp::NumericVector::create(Rcpp::Named("pixels") = pixels,
                                     Rcpp::Named("removable") = removable,
                                     Rcpp::Named("full_block") = full_block,
                                     Rcpp::Named("pieces") = pieces,
                                     Rcpp::Named("holes") = holes);
}

}  // namespace

Rcpp::NumericVector skeleton_thinness_cpp(SEXP image) {
  int nrow = 0, ncol = 0;
  vasko::matrix_size(image, nrow, ncol);
  Rcpp::NumericVector result;
  vasko::visit_values(image, [&](auto values) { result = thinness(values, nrow, ncol); });
  return result;
}
