// Medial axis: the foreground pixels on a ridge of the squared Euclidean
// distance map along at least one of the four directions through the pixel,
// with the Euclidean distance map itself. One scan decides every pixel; no
// thinning, pruning or iteration.
//
// Blum, H. (1967). A transformation for extracting new descriptors of shape.
// In Models for the Perception of Speech and Visual Form, 362-380.
#include "distance/squared_euclidean_dt.h"

#include "binding/routines.h"

namespace {

// Positions outside the image count below every pixel (all foreground is at
// least 1 away from background), so a pair of neighbours that leaves the
// image makes a ridge whenever the neighbour inside is not higher.
constexpr double outside_image = -1.0;

double squared_distance_at(const vasko::CheckedDistance& g, int r, int c) {
  if (r < 0 || r >= g.nrow() || c < 0 || c >= g.ncol()) return outside_image;
  return g.get(r, c);
}

// Not lower than either neighbour and higher than at least one.
bool ridge_between(double v, double a, double b) {
  return v >= a && v >= b && (v > a || v > b);
}

bool on_ridge(const vasko::CheckedDistance& g, int r, int c) {
  const double v = g.get(r, c);
  const auto pair_is_ridge = [&](int dr, int dc) {
    return ridge_between(v, squared_distance_at(g, r - dr, c - dc),
                         squared_distance_at(g, r + dr, c + dc));
  };
  return pair_is_ridge(0, 1) ||  // P8, P4
         pair_is_ridge(1, 0) ||  // P2, P6
         pair_is_ridge(1, 1) ||  // P9, P5
         pair_is_ridge(1, -1);   // P3, P7
}

// on_ridge for a pixel whose eight neighbours all lie inside the matrix, on
// the raw column-major values: g points at the pixel, n is nrow.
bool on_ridge_inside(const double* g, R_xlen_t n) {
  const double v = g[0];
  return ridge_between(v, g[-n], g[n]) ||          // P8, P4
         ridge_between(v, g[-1], g[1]) ||          // P2, P6
         ridge_between(v, g[-n - 1], g[n + 1]) ||  // P9, P5
         ridge_between(v, g[n - 1], g[1 - n]);     // P3, P7
}

}  // namespace

Rcpp::List medial_axis_cpp(ImageMatrix image) {
  const vasko::CheckedImage pixels(image);
  const int nrow = pixels.nrow();
  const int ncol = pixels.ncol();
  DistanceMatrix squared = vasko::squared_distance_to_background(image);
  const vasko::CheckedDistance g(squared);

  // Marks go into a matrix of their own and the test reads only the image
  // and g, so the visiting order does not matter: columns outer follows
  // storage and keeps the three columns read in cache.
  ImageMatrix skeleton = vasko::marker_matrix(nrow, ncol);
  vasko::CheckedImage marks(skeleton);
  // The pixels of the outermost rows and columns take the checked test with
  // its outside value; all others read their neighbours directly, at
  // offsets that stay inside the matrix because 1 <= r <= nrow - 2 and
  // 1 <= c <= ncol - 2.
  const int* image_data = image.begin();
  const double* squared_data = squared.begin();
  int* skeleton_data = skeleton.begin();
  const R_xlen_t n = nrow;
  for (int c = 0; c < ncol; ++c) {
    const bool edge_column = c == 0 || c == ncol - 1;
    for (int r = 0; r < nrow; ++r) {
      const R_xlen_t k = c * n + r;
      if (image_data[k] == 0) continue;
      if (edge_column || r == 0 || r == nrow - 1) {
        if (on_ridge(g, r, c)) marks.set(r, c, 1);
      } else if (on_ridge_inside(squared_data + k, n)) {
        skeleton_data[k] = 1;
      }
    }
  }

  DistanceMatrix distance = vasko::square_root_map(squared);
  return Rcpp::List::create(Rcpp::Named("skeleton") = skeleton,
                            Rcpp::Named("distance") = distance);
}
