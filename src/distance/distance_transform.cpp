// Distance of every pixel to the nearest background pixel of the image:
// exact Euclidean, city-block (4-neighbour) or chessboard (8-neighbour).
//
// The Euclidean metric is the exact separable transform of
// distance/euclidean_distance.cpp; the other two are the two-pass chamfer
// transforms of
//   Rosenfeld, A. and Pfaltz, J. L. (1966). Sequential operations in digital
//   picture processing. Journal of the ACM 13(4), 471-494.
//
// Only pixels inside the image count: positions beyond the border are
// neither background nor foreground, so a border pixel is not at distance 1
// from the outside, and an image without background is +Inf everywhere.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "binding/routines.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The two chamfer passes with unit steps, mirrored along the diagonal so
// that they run down whole columns: for these symmetric masks that gives
// the same exact distances as the raster passes along rows. The forward
// pass takes the west column's neighbours (only the west one for
// city-block), then the north neighbour; the backward pass the east
// column's, then the south neighbour.
//
// Distances are counted in 32-bit integers, `far` standing for "no
// background yet": sums stay below far + nrow + ncol, and at or above far
// mean none. The forward pass parks its columns in the first half of the
// result's own memory, copied byte-wise. The backward pass reads them in
// decreasing order of offset (columns right to left, each from the bottom
// up) and writes result element L = c * nrow + r just after reading parked
// element L; that write covers parked elements 2L and 2L + 1, which it has
// read already.
constexpr std::int32_t far = std::int32_t(1) << 30;

// The smallest of a column's neighbours in the previous column plus one:
// the west one (or east one), and for chessboard the two diagonal ones.
// `neighbour` points at row 0 of a column padded with `far` above and
// below, so rows -1 and nrow need no test.
template <bool chessboard>
std::int32_t from_neighbour_column(const std::int32_t* neighbour, int r) {
  std::int32_t v = neighbour[r];
  if (chessboard) v = std::min({v, neighbour[r - 1], neighbour[r + 1]});
  return v + 1;
}

template <bool chessboard>
void chamfer_columns(const int* image, int nrow, int ncol, double* out) {
  const R_xlen_t n = nrow;
  unsigned char* parked = reinterpret_cast<unsigned char*>(out);
  // Both buffers keep a padding element of `far` at each end.
  std::vector<std::int32_t> column_buffer(n + 2, far), neighbour_buffer(n + 2, far);
  std::int32_t* column = column_buffer.data() + 1;
  std::int32_t* neighbour = neighbour_buffer.data() + 1;
  // One sweep per column and pass, without a branch on the pixels: noisy
  // images would mispredict most of them.
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* pixels = image + c * n;
    unsigned char* park = parked + c * n * sizeof(std::int32_t);
    std::int32_t above = far;
    for (int r = 0; r < nrow; ++r) {
      const std::int32_t v =
          std::min(from_neighbour_column<chessboard>(neighbour, r), above + 1);
      above = v & -static_cast<std::int32_t>(pixels[r] != 0);
      column[r] = above;
      std::memcpy(park + r * sizeof(std::int32_t), &above, sizeof(std::int32_t));
    }
    std::swap(column, neighbour);
  }
  std::fill(neighbour, neighbour + n, far);
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    const unsigned char* park = parked + c * n * sizeof(std::int32_t);
    double* target = out + c * n;
    std::int32_t below = far;
    for (int r = nrow - 1; r >= 0; --r) {
      std::int32_t forward;
      std::memcpy(&forward, park + r * sizeof(std::int32_t), sizeof(std::int32_t));
      below = std::min({forward, from_neighbour_column<chessboard>(neighbour, r),
                        below + 1});
      column[r] = below;
      target[r] = below >= far ? infinity : static_cast<double>(below);
    }
    std::swap(column, neighbour);
  }
}

// The same passes in doubles, in place, for images whose distances could
// pass 2^30.
void chamfer_columns_wide(const int* image, int nrow, int ncol, bool chessboard, double* d) {
  const R_xlen_t n = nrow;
  const auto take = [&](const double* from, double* column) {
    for (int r = 0; r < nrow; ++r) {
      double v = from[r] + 1.0;
      if (chessboard) {
        if (r > 0) v = std::min(v, from[r - 1] + 1.0);
        if (r + 1 < nrow) v = std::min(v, from[r + 1] + 1.0);
      }
      column[r] = std::min(column[r], v);
    }
  };
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* pixels = image + c * n;
    double* column = d + c * n;
    for (int r = 0; r < nrow; ++r) column[r] = pixels[r] == 0 ? 0.0 : infinity;
    if (c > 0) take(column - n, column);
    for (int r = 1; r < nrow; ++r) column[r] = std::min(column[r], column[r - 1] + 1.0);
  }
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 2; c >= 0; --c) {
    double* column = d + c * n;
    take(column + n, column);
    for (int r = nrow - 2; r >= 0; --r) column[r] = std::min(column[r], column[r + 1] + 1.0);
  }
}

DistanceMatrix chamfer_distance(const ImageMatrix& image, bool chessboard) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  if (nrow == 0 || ncol == 0) return result;
  if (static_cast<std::int64_t>(nrow) + ncol >= far) {
    chamfer_columns_wide(image.begin(), nrow, ncol, chessboard, result.begin());
  } else if (chessboard) {
    chamfer_columns<true>(image.begin(), nrow, ncol, result.begin());
  } else {
    chamfer_columns<false>(image.begin(), nrow, ncol, result.begin());
  }
  return result;
}

}  // namespace

DistanceMatrix distance_transform_cpp(ImageMatrix image, int metric) {
  // The code is checked before the image is read or anything allocated.
  switch (metric) {
    case 0:
      return euclidean_distance_cpp(image, Rcpp::NumericVector::create(1.0, 1.0));
    case 1:
      return chamfer_distance(image, false);
    case 2:
      return chamfer_distance(image, true);
    default:
      Rcpp::stop("Unknown metric code passed to distance_transform_cpp.");
  }
}

// Exact Euclidean distances with a pixel size along rows and along columns.
DistanceMatrix euclidean_distance_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(image.nrow(), image.ncol());
  vasko::EuclideanOutputs outputs;
  outputs.distance = result.begin();
  vasko::exact_euclidean_transform(image, pixel, outputs);
  return result;
}
