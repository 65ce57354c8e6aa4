// Connected-component labelling of a volume over the runs of its lines
// along the first axis (volume_runs.h): one pass finds each line's runs and
// joins them with the runs of the earlier lines they touch, one pass writes
// the labels. Labels run 1, 2, ... in the order of each component's first
// voxel; 0 marks the other class.
#include "cleanup/volume_runs.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/image_shape.h"
#include "image/voxel_reader.h"

#include <vector>

namespace {

template <bool kBackground, typename T>
void label_volume(const T* image, int* labels, const vasko::ImageShape& shape,
                  int connectivity) {
  vasko::VolumeRuns runs(shape);
  runs.build<kBackground>(image, connectivity);
  // Roots come first in their trees, so after flattening each run points at
  // its root, and in increasing order a root is numbered before the runs
  // that point at it: the labels can replace the parents in place.
  runs.forest.flatten();
  std::vector<int>& label = runs.forest.parent;
  int count = 0;
  for (std::size_t i = 0; i < label.size(); ++i) {
    label[i] = label[i] == static_cast<int>(i) ? ++count : label[label[i]];
  }
  runs.write(labels, label, 0);
}

}  // namespace

// Labels the foreground (value != 0, NA included) or, when `background` is
// non-zero, the background (value == 0) of a volume (a matrix is one
// slice) of integer, logical or raw voxels with 6-, 18- or 26-connectivity.
Rcpp::IntegerVector label_components_3d_cpp(SEXP input, int connectivity, int background) {
  const Rcpp::RObject image = vasko::readable_voxels(input);
  vasko::check_connectivity(connectivity, 3);
  const vasko::ImageShape shape = vasko::image_shape(image);
  vasko::check_run_forest_size(shape.size(), "label_components_3d_cpp");
  Rcpp::IntegerVector labels(Rf_allocVector(INTSXP, shape.size()));
  labels.attr("dim") = Rf_getAttrib(image, R_DimSymbol);
  if (shape.size() == 0) return labels;
  vasko::with_voxels(image, [&](auto voxels) {
    if (background != 0) {
      label_volume<true>(voxels, labels.begin(), shape, connectivity);
    } else {
      label_volume<false>(voxels, labels.begin(), shape, connectivity);
    }
  });
  return labels;
}
