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

// The foreground framed by one pixel of background on every side, so that
// neighbours need no bounds checks; column-major, `stride` rows a column.
struct Framed {
  std::vector<std::uint8_t> on;
  R_xlen_t stride = 0;
};

// The Euler number of the foreground under 8-connectivity, pieces minus
// holes, from its 2 x 2 windows (Gray's bit quads). In the frame every
// background group that touches the border joins the outside, so the holes
// are the pieces less this number.
double euler_number(const Framed& image, int ncol) {
  const std::uint8_t* on = image.on.data();
  const R_xlen_t stride = image.stride;
  double one = 0, three = 0, diagonal = 0;
  for (R_xlen_t c = 0; c <= ncol; ++c) {
    const std::uint8_t* left = on + c * stride;
    const std::uint8_t* right = left + stride;
    for (R_xlen_t r = 0; r + 1 < stride; ++r) {
      const int tl = left[r], bl = left[r + 1], tr = right[r], br = right[r + 1];
      const int n = tl + tr + bl + br;
      one += n == 1;
      three += n == 3;
      diagonal += n == 2 && tl == br;
    }
  }
  return (one - three - 2 * diagonal) / 4;
}

// The 8-connected groups of foreground pixels, by a flood fill that clears
// the pixels it reaches.
double count_pieces(Framed& image) {
  std::uint8_t* on = image.on.data();
  const R_xlen_t s = image.stride;
  const R_xlen_t step[8] = {-1, 1, -s, s, -s - 1, -s + 1, s - 1, s + 1};
  std::vector<R_xlen_t> stack;
  double pieces = 0;
  for (R_xlen_t start = 0; start < static_cast<R_xlen_t>(image.on.size()); ++start) {
    if (!on[start]) continue;
    ++pieces;
    on[start] = 0;
    stack.push_back(start);
    while (!stack.empty()) {
      const R_xlen_t k = stack.back();
      stack.pop_back();
      for (R_xlen_t d : step) {
        if (!on[k + d]) continue;
        on[k + d] = 0;
        stack.push_back(k + d);
      }
    }
  }
  return pieces;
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
  Framed framed;
  framed.stride = static_cast<R_xlen_t>(nrow) + 2;
  framed.on.assign(static_cast<size_t>(framed.stride) * (static_cast<size_t>(ncol) + 2), 0);
  for (int c = 0; c < ncol; ++c) {
    const T* column = x + static_cast<R_xlen_t>(c) * nrow;
    std::uint8_t* out = framed.on.data() + (static_cast<R_xlen_t>(c) + 1) * framed.stride + 1;
    for (int r = 0; r < nrow; ++r) out[r] = column[r] != 0;
  }
  const double euler = euler_number(framed, ncol);
  const double pieces = count_pieces(framed);
  const double holes = pieces - euler;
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
