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

}  // namespace

Rcpp::List medial_axis_cpp(ImageMatrix image) {
  const vasko::CheckedImage pixels(image);
  const int nrow = pixels.nrow();
  const int ncol = pixels.ncol();
  const DistanceMatrix encoded = vasko::background_encoding(image);
  DistanceMatrix squared = vasko::squared_euclidean_dt(encoded);
  const vasko::CheckedDistance g(squared);

  // Marks go into a matrix of their own and the test reads only the image
  // and g, so the visiting order does not matter: columns outer follows
  // storage and keeps the three columns read in cache.
  ImageMatrix skeleton = vasko::marker_matrix(nrow, ncol);
  vasko::CheckedImage marks(skeleton);
  for (int c = 0; c < ncol; ++c) {
    for (int r = 0; r < nrow; ++r) {
      if (pixels.get(r, c) == 0) continue;
      if (on_ridge(g, r, c)) marks.set(r, c, 1);
    }
  }

  DistanceMatrix distance = vasko::square_root_map(squared);
  return Rcpp::List::create(Rcpp::Named("skeleton") = skeleton,
                            Rcpp::Named("distance") = distance);
}
