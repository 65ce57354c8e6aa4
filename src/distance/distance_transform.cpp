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
// result's own memory, copied byte-wise; the backward pass runs from right
// to left, so writing result column c covers the parked columns 2c and
// 2c + 1, which are already done (c >= 1) or in hand (c = 0).
constexpr std::int32_t far = std::int32_t(1) << 30;

template <bool chessboard>
void next_column(const std::int32_t* neighbour, int nrow, std::int32_t* column) {
  for (int r = 0; r < nrow; ++r) column[r] = std::min(column[r], neighbour[r] + 1);
  if (chessboard) {
    for (int r = 1; r < nrow; ++r) column[r] = std::min(column[r], neighbour[r - 1] + 1);
    for (int r = 0; r + 1 < nrow; ++r) column[r] = std::min(column[r], neighbour[r + 1] + 1);
  }
}

template <bool chessboard>
void chamfer_columns(const int* image, int nrow, int ncol, double* out) {
  const R_xlen_t n = nrow;
  const std::size_t column_bytes = static_cast<std::size_t>(n) * sizeof(std::int32_t);
  unsigned char* parked = reinterpret_cast<unsigned char*>(out);
  std::vector<std::int32_t> column(n), neighbour(n);
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* pixels = image + c * n;
    for (int r = 0; r < nrow; ++r) column[r] = pixels[r] == 0 ? 0 : far;
    if (c > 0) next_column<chessboard>(neighbour.data(), nrow, column.data());
    for (int r = 1; r < nrow; ++r) column[r] = std::min(column[r], column[r - 1] + 1);
    std::memcpy(parked + c * column_bytes, column.data(), column_bytes);
    column.swap(neighbour);
  }
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    std::memcpy(column.data(), parked + c * column_bytes, column_bytes);
    if (c + 1 < ncol) next_column<chessboard>(neighbour.data(), nrow, column.data());
    for (int r = nrow - 2; r >= 0; --r) column[r] = std::min(column[r], column[r + 1] + 1);
    double* target = out + c * n;
    for (int r = 0; r < nrow; ++r) {
      target[r] = column[r] >= far ? infinity : static_cast<double>(column[r]);
    }
    column.swap(neighbour);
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
