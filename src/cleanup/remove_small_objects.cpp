// Removal of small objects: foreground components of fewer than `min_size`
// pixels become background.
//
// The first pass over the runs (run_forest.h) joins them and notes each
// run's length; the lengths are summed at the roots, and the second pass
// writes 1 on the runs whose component is large enough.
#include "cleanup/run_forest.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/fresh_matrix.h"

// The result is a 0/1 integer matrix: 1 on the foreground pixels (value != 0,
// NA included) of components with at least `min_size` pixels.
ImageMatrix remove_small_objects_cpp(ImageMatrix image, double min_size,
                                     int connectivity) {
  vasko::check_connectivity(connectivity, 2);
  const R_xlen_t size = Rf_xlength(image);
  vasko::check_run_forest_size(size, "remove_small_objects_cpp");
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix kept = vasko::fresh_matrix<INTSXP>(nrow, ncol);
  vasko::ColumnRuns runs(nrow, ncol);
  // Sizes stay below INT_MAX: the image has fewer pixels.
  std::vector<int> pixel_count;
  runs.build<false>(image.begin(), connectivity == 8, [&](int, int, int first, int last) {
    pixel_count.push_back(last - first + 1);
  });
  runs.forest.flatten();
  const std::vector<int>& root = runs.forest.parent;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (root[i] != static_cast<int>(i)) pixel_count[root[i]] += pixel_count[i];
  }
  std::vector<int> value(root.size() + 1, 0);
  for (std::size_t i = 0; i < root.size(); ++i) {
    value[i + 1] = pixel_count[root[i]] >= min_size ? 1 : 0;
  }
  runs.write(kept.begin(), value, 0);
  return kept;
}
