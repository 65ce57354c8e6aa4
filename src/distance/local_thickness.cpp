// Local thickness: at a foreground pixel p, twice the largest d(c) over the
// foreground pixels c with |p - c| < d(c), d being the exact Euclidean
// distance to the nearest background pixel; 0 on the background. That is
// the diameter of the largest disc inside the shape that covers p, the
// measure of
//   Hildebrand, T. and Ruegsegger, P. (1997). A new method for the
//   model-independent assessment of thickness in three-dimensional images.
//   Journal of Microscopy 185(1), 67-75.
// computed exactly on the pixel grid.
//
// Discs are painted from the largest down and each pixel keeps the first
// disc that reaches it, so every pixel is written once; the unpainted
// pixels of each column are linked by a skip list with path compression,
// so a disc's column spans cost little more than the pixels they paint.
// A centre whose disc lies inside a neighbour's disc at least as large
// paints nothing new and is dropped first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "binding/routines.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

namespace {

struct Centre {
  double squared;  // d(c)^2
  R_xlen_t k;      // offset in the image
};

// Whether the disc of (r, c) with squared radius `squared` lies inside that
// of a neighbour one step away with squared radius `neighbour`: when
// sqrt(neighbour) >= sqrt(squared) + step, by the triangle inequality.
// Unit spacing tests it in integers: a = neighbour - squared - step^2 >= 0
// and a^2 >= 4 step^2 squared (a^2 <= 8 squared, as d is 1-Lipschitz).
bool inside_unit_neighbour(double squared, double neighbour, double step_squared) {
  constexpr double exact_limit = 4503599627370496.0;  // 2^52
  if (neighbour >= exact_limit) return false;
  const std::int64_t a = static_cast<std::int64_t>(neighbour) -
                         static_cast<std::int64_t>(squared) -
                         static_cast<std::int64_t>(step_squared);
  return a >= 0 && a * a >= 4 * static_cast<std::int64_t>(step_squared) *
                               static_cast<std::int64_t>(squared);
}

// Other spacings: the same test in doubles with a margin, so that rounding
// can only keep a centre that could have gone, never drop one that paints.
bool inside_weighted_neighbour(double squared, double neighbour, double step) {
  constexpr double margin = 1e-9;
  return std::sqrt(neighbour) >= (std::sqrt(squared) + step) * (1 + margin);
}

// Unpainted rows of one column: next[r] leads to the first unpainted row at
// or below r, and nrow means none.
int first_unpainted(int* next, int r, int nrow) {
  int root = r;
  while (root < nrow && next[root] != root) root = next[root];
  while (r != root) {
    const int up = next[r];
    next[r] = root;
    r = up;
  }
  return root;
}

}  // namespace

DistanceMatrix local_thickness_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  const R_xlen_t size = Rf_xlength(image);
  // The result holds the squared distances until the centres are listed.
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  double* g = result.begin();
  vasko::EuclideanOutputs outputs;
  outputs.distance = g;
  outputs.squared = true;
  vasko::exact_euclidean_transform(image, pixel, outputs);
  const int* pixels = image.begin();
  const R_xlen_t n = nrow;

  // Without background every disc is unbounded.
  if (size > 0 && std::isinf(g[0])) {
    for (R_xlen_t k = 0; k < size; ++k) g[k] = std::numeric_limits<double>::infinity();
    return result;
  }

  const bool unit = pixel.unit();
  const double diagonal = std::sqrt(pixel.row * pixel.row + pixel.col * pixel.col);
  struct Step {
    int dr, dc;
    double length, length_squared;
  };
  const Step steps[] = {
      {-1, 0, pixel.row, 1}, {1, 0, pixel.row, 1}, {0, -1, pixel.col, 1}, {0, 1, pixel.col, 1},
      {-1, -1, diagonal, 2}, {-1, 1, diagonal, 2}, {1, -1, diagonal, 2}, {1, 1, diagonal, 2}};
  std::vector<Centre> centres;
  for (int c = 0; c < ncol; ++c) {
    for (int r = 0; r < nrow; ++r) {
      const R_xlen_t k = c * n + r;
      if (pixels[k] == 0) continue;
      bool covered = false;
      for (const Step& step : steps) {
        const int nr = r + step.dr;
        const int nc = c + step.dc;
        if (nr < 0 || nr >= nrow || nc < 0 || nc >= ncol) continue;
        const double neighbour = g[nc * n + nr];
        covered = unit ? inside_unit_neighbour(g[k], neighbour, step.length_squared)
                       : inside_weighted_neighbour(g[k], neighbour, step.length);
        if (covered) break;
      }
      if (!covered) centres.push_back(Centre{g[k], k});
    }
  }
  std::sort(centres.begin(), centres.end(), [](const Centre& a, const Centre& b) {
    return a.squared > b.squared || (a.squared == b.squared && a.k < b.k);
  });

  // Background is 0; every foreground pixel lies in its own disc or in a
  // disc that contains it, so painting reaches all of them.
  Rcpp::IntegerVector skip = vasko::fresh_vector<INTSXP>(size);
  int* next = skip.begin();
  for (R_xlen_t c = 0; c < ncol; ++c) {
    for (int r = 0; r < nrow; ++r) {
      const R_xlen_t k = c * n + r;
      next[k] = pixels[k] == 0 ? r + 1 : r;
      if (pixels[k] == 0) g[k] = 0.0;
    }
  }
  // A pixel dr rows and dc columns from the centre is inside when its
  // squared distance, (row * dr)^2 + (col * dc)^2, is below the centre's.
  const auto across = [&](double dr) { return (pixel.row * dr) * (pixel.row * dr); };
  const auto along = [&](double dc) { return (pixel.col * dc) * (pixel.col * dc); };
  for (const Centre& centre : centres) {
    const int rc = static_cast<int>(centre.k % n);
    const int cc = static_cast<int>(centre.k / n);
    const double thickness = 2.0 * std::sqrt(centre.squared);
    int reach = static_cast<int>(std::sqrt(centre.squared) / pixel.col) + 1;
    while (reach >= 0 && !(along(reach) < centre.squared)) --reach;
    int half = static_cast<int>(std::sqrt(centre.squared) / pixel.row) + 1;
    // Column spans shrink monotonically away from the centre column.
    for (int dc = 0; dc <= reach; ++dc) {
      while (half >= 0 && !(across(half) + along(dc) < centre.squared)) --half;
      if (half < 0) break;
      for (int side = dc == 0 ? 1 : -1; side <= 1; side += 2) {
        const int c = cc + side * dc;
        if (c < 0 || c >= ncol) continue;
        int* column_next = next + c * n;
        double* column_out = g + c * n;
        const int last = std::min(rc + half, nrow - 1);
        int r = first_unpainted(column_next, std::max(rc - half, 0), nrow);
        while (r <= last) {
          column_out[r] = thickness;
          column_next[r] = r + 1;
          r = first_unpainted(column_next, r + 1, nrow);
        }
      }
    }
  }
  return result;
}
