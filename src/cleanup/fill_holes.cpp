// Hole filling: background components that do not touch the image border
// become foreground. Holes are connected with the connectivity complementary
// to the foreground's (4 for 8-connected objects and the other way round),
// so that a diagonal gap in an 8-connected outline does not open a hole.
//
// The background forest (pixel_forest.h) is built in the result itself; all
// border background pixels are then joined into one component, and one
// forward scan turns every link into 0 (that component) or 1.
#include "cleanup/pixel_forest.h"

#include "binding/routines.h"

namespace {

// Joins every background pixel of the outermost rows and columns into one
// component; returns its root link, or 0 when the border has no background.
int unite_border(int* forest, int nrow, int ncol) {
  const R_xlen_t n = nrow;
  int border = 0;
  const auto join = [&](R_xlen_t k) {
    if (forest[k] == 0) return;
    border = border == 0 ? vasko::find_root(forest, forest[k])
                         : vasko::unite(forest, border, forest[k]);
  };
  for (int r = 0; r < nrow; ++r) {
    join(r);
    join((ncol - 1) * n + r);
  }
  for (int c = 1; c < ncol - 1; ++c) {
    join(c * n);
    join(c * n + nrow - 1);
  }
  return border;
}

}  // namespace

// `connectivity` is that of the foreground objects (4 or 8). The result is a
// 0/1 integer matrix: 1 on the foreground (value != 0, NA included) and on
// the holes.
ImageMatrix fill_holes_cpp(ImageMatrix image, int connectivity) {
  if (connectivity != 4 && connectivity != 8) {
    Rcpp::stop("Connectivity must be 4 or 8.");
  }
  const R_xlen_t size = Rf_xlength(image);
  vasko::check_forest_size(size, "fill_holes_cpp");
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix filled = vasko::marker_matrix(nrow, ncol);
  int* forest = filled.begin();
  vasko::build_pixel_forest(image.begin(), forest, nrow, ncol,
                            connectivity == 4, vasko::is_background);
  if (size == 0) return filled;
  const int border = unite_border(forest, nrow, ncol);

  // Roots come first in storage, so when a link is followed the root has
  // already been rewritten to its final 0 or 1. Foreground links are 0 too,
  // and become 1.
  for (R_xlen_t k = 0; k < size; ++k) {
    const int link = forest[k];
    if (link == 0) {
      forest[k] = 1;
    } else if (link == k + 1) {
      forest[k] = link == border ? 0 : 1;
    } else {
      forest[k] = forest[link - 1];
    }
  }
  return filled;
}
