// Removal of small objects: foreground components of fewer than `min_size`
// pixels become background.
//
// The foreground forest (pixel_forest.h) is built in the result. A first
// forward scan points every pixel straight at its root and counts the
// component's pixels at the root as a negative number; a second one turns
// roots into 0 or 1 by their count and every other pixel into its root's
// value. Roots come first in storage, so they are always rewritten before
// the pixels that read them.
#include "cleanup/pixel_forest.h"

#include "binding/routines.h"

// The result is a 0/1 integer matrix: 1 on the foreground pixels (value != 0,
// NA included) of components with at least `min_size` pixels.
ImageMatrix remove_small_objects_cpp(ImageMatrix image, double min_size,
                                     int connectivity) {
  if (connectivity != 4 && connectivity != 8) {
    Rcpp::stop("Connectivity must be 4 or 8.");
  }
  const R_xlen_t size = Rf_xlength(image);
  vasko::check_forest_size(size, "remove_small_objects_cpp");
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix kept = vasko::marker_matrix(nrow, ncol);
  int* forest = kept.begin();
  vasko::build_pixel_forest(image.begin(), forest, nrow, ncol,
                            connectivity == 8, vasko::is_foreground);

  for (R_xlen_t k = 0; k < size; ++k) {
    const int link = forest[k];
    if (link == 0) continue;
    if (link == k + 1) {
      forest[k] = -1;
      continue;
    }
    // The pixel pointed at is a root (holding its count) or has already
    // been pointed at its root.
    const int next = forest[link - 1];
    const int root = next < 0 ? link : next;
    forest[k] = root;
    --forest[root - 1];
  }
  for (R_xlen_t k = 0; k < size; ++k) {
    const int link = forest[k];
    if (link == 0) continue;
    forest[k] = link < 0 ? (-static_cast<double>(link) >= min_size ? 1 : 0)
                         : forest[link - 1];
  }
  return kept;
}
