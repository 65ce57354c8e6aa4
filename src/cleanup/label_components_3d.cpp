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
  vasko::VolumeRuns<int> runs(shape, labels);
  runs.template build<kBackground, false>(image, connectivity, false);
  // Roots come first in their trees, so in increasing order a run's parent
  // already holds the label of its root: the labels replace the parents in
  // place.
  int* label = runs.parents.data();
  const int runs_count = runs.parents.size();
  int count = 0;
  for (int i = 0; i < runs_count; ++i) {
    const int up = label[i];
    label[i] = up < 0 ? ++count : label[up];
  }
  std::vector<int> row_values(shape.rows / 2 + 1);
  runs.template write_back<kBackground>(image, labels, [&](int* line, std::uint64_t*, const std::vector<int>& first,
                                                  const std::vector<int>& last, int number) {
    const int* value = runs.parents.data();
    // The line's labels are read before the line is written over them.
    int r = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
      const int v = value[number + static_cast<int>(i)];
      row_values[i] = v;
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
      for (; r < first[i]; ++r) line[r] = 0;
      for (; r <= last[i]; ++r) line[r] = row_values[i];
    }
    for (; r < shape.rows; ++r) line[r] = 0;
  });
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
