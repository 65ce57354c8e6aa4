// Medial axis: the foreground pixels on a ridge of the squared Euclidean
// distance map along at least one of the four directions through the pixel,
// with the Euclidean distance map itself. One scan decides every pixel; no
// thinning, pruning or iteration.
//
// Blum, H. (1967). A transformation for extracting new descriptors of shape.
// In Models for the Perception of Speech and Visual Form, 362-380.
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "binding/routines.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

namespace {

// Positions outside the image count below every pixel (all foreground is at
// a positive distance from background), so a pair of neighbours that leaves
// the image makes a ridge whenever the neighbour inside is not higher.
constexpr double outside_image = -1.0;

double squared_distance_at(const double* g, int nrow, int ncol, int r, int c) {
  if (r < 0 || r >= nrow || c < 0 || c >= ncol) return outside_image;
  return g[static_cast<R_xlen_t>(c) * nrow + r];
}

// Not lower than either neighbour and higher than at least one.
bool ridge_between(double v, double a, double b) {
  return v >= a && v >= b && (v > a || v > b);
}

bool on_ridge_checked(const double* g, int nrow, int ncol, int r, int c) {
  const double v = squared_distance_at(g, nrow, ncol, r, c);
  const auto pair_is_ridge = [&](int dr, int dc) {
    return ridge_between(v, squared_distance_at(g, nrow, ncol, r - dr, c - dc),
                         squared_distance_at(g, nrow, ncol, r + dr, c + dc));
  };
  return pair_is_ridge(0, 1) ||  // P8, P4
         pair_is_ridge(1, 0) ||  // P2, P6
         pair_is_ridge(1, 1) ||  // P9, P5
         pair_is_ridge(1, -1);   // P3, P7
}

// The same for a pixel whose eight neighbours all lie inside the matrix, on
// the raw column-major values: g points at the pixel, n is nrow. Written
// with & and | rather than && and ||, so that it compiles to selects: on
// real shapes the outcome is hard to predict pixel by pixel.
bool ridge_between_flat(double v, double a, double b) {
  return (v >= a) & (v >= b) & ((v > a) | (v > b));
}

bool on_ridge_inside(const double* g, R_xlen_t n) {
  const double v = g[0];
  return ridge_between_flat(v, g[-n], g[n]) |          // P8, P4
         ridge_between_flat(v, g[-1], g[1]) |          // P2, P6
         ridge_between_flat(v, g[-n - 1], g[n + 1]) |  // P9, P5
         ridge_between_flat(v, g[n - 1], g[1 - n]);    // P3, P7
}

// Rows 1 ... nrow - 2 of an inner column starting at offset `start`, whose
// neighbours all lie inside the matrix, two rows at a time; returns the
// first row left for the checked test, nrow - 1.
int mark_inside_rows(const int* pixels, const double* g, int* marks, R_xlen_t start, int nrow) {
  const R_xlen_t n = nrow;
  int r = 1;
#if defined(__SSE2__)
  const auto ridge = [](__m128d v, __m128d a, __m128d b) {
    return _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(v, a), _mm_cmpge_pd(v, b)),
                      _mm_or_pd(_mm_cmpgt_pd(v, a), _mm_cmpgt_pd(v, b)));
  };
  for (; r + 2 <= nrow - 1; r += 2) {
    const R_xlen_t k = start + r;
    const double* p = g + k;
    const __m128d v = _mm_loadu_pd(p);
    const __m128d any =
        _mm_or_pd(_mm_or_pd(ridge(v, _mm_loadu_pd(p - n), _mm_loadu_pd(p + n)),
                            ridge(v, _mm_loadu_pd(p - 1), _mm_loadu_pd(p + 1))),
                  _mm_or_pd(ridge(v, _mm_loadu_pd(p - n - 1), _mm_loadu_pd(p + n + 1)),
                            ridge(v, _mm_loadu_pd(p + n - 1), _mm_loadu_pd(p - n + 1))));
    const int on_axis = _mm_movemask_pd(any);
    marks[k] = (pixels[k] != 0) & on_axis;
    marks[k + 1] = (pixels[k + 1] != 0) & (on_axis >> 1);
  }
#endif
  for (; r < nrow - 1; ++r) {
    const R_xlen_t k = start + r;
    marks[k] = pixels[k] != 0 && on_ridge_inside(g + k, n);
  }
  return r;
}

Rcpp::List medial_axis(const ImageMatrix& image, vasko::PixelSpacing spacing) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  // The distance matrix holds the squared distances until the ridge scan
  // has read them, then their square roots.
  DistanceMatrix distance = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  vasko::EuclideanOutputs outputs;
  outputs.distance = distance.begin();
  outputs.squared = true;
  vasko::exact_euclidean_transform(image, spacing, outputs);

  // The test reads only the image and the squared distances and marks go
  // into a matrix of their own, so the visiting order does not matter:
  // columns outer follows storage, and a column takes its square roots as
  // soon as the tests of the next column have read it. Pixels of the
  // outermost rows and columns take the checked test with its outside
  // value; all others read their neighbours directly, at offsets inside the
  // matrix because 1 <= r <= nrow - 2 and 1 <= c <= ncol - 2.
  ImageMatrix skeleton = vasko::fresh_matrix<INTSXP>(nrow, ncol);
  const int* pixels = image.begin();
  double* g = distance.begin();
  int* marks = skeleton.begin();
  const R_xlen_t n = nrow;
  const auto take_roots = [&](R_xlen_t c) {
    vasko::take_square_roots(g + c * n, static_cast<std::size_t>(n));
  };
  const auto mark_checked = [&](int r, int c) {
    const R_xlen_t k = c * n + r;
    marks[k] = pixels[k] != 0 && on_ridge_checked(g, nrow, ncol, r, c);
  };
  for (int c = 0; c < ncol; ++c) {
    if (c == 0 || c == ncol - 1 || nrow < 3) {
      for (int r = 0; r < nrow; ++r) mark_checked(r, c);
    } else {
      mark_checked(0, c);
      const int inside_end = mark_inside_rows(pixels, g, marks, c * n, nrow);
      for (int r = inside_end; r < nrow; ++r) mark_checked(r, c);
    }
    // Column c - 1 is read by no later test, and is still in cache.
    if (c > 0) take_roots(c - 1);
  }
  if (ncol > 0) take_roots(ncol - 1);
  return Rcpp::List::create(Rcpp::Named("skeleton") = skeleton,
                            Rcpp::Named("distance") = distance);
}

}  // namespace

Rcpp::List medial_axis_cpp(ImageMatrix image) {
  return medial_axis(image, vasko::PixelSpacing());
}

Rcpp::List medial_axis_with_spacing_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  return medial_axis(image, vasko::checked_spacing(spacing));
}
