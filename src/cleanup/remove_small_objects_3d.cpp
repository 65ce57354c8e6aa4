// Removal of small objects from a volume: foreground components of fewer
// than `min_size` voxels become background. The first pass over the runs
// (volume_runs.h) joins them; the run lengths are summed at the roots, and
// the second pass writes 1 on the runs whose component is large enough.
#include "cleanup/volume_runs.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/image_shape.h"
#include "image/voxel_reader.h"

#include <vector>

namespace {

template <typename T, typename Out>
void keep_large(const T* image, Out* out, const vasko::ImageShape& shape, int connectivity,
                double min_size) {
  vasko::VolumeRuns runs(shape);
  runs.build<false>(image, connectivity);
  runs.forest.flatten();
  const std::vector<int>& root = runs.forest.parent;
  const int count = runs.run_count();
  // Sizes stay below INT_MAX: the volume has fewer voxels.
  std::vector<int> voxel_count(count);
  for (int i = 0; i < count; ++i) voxel_count[i] = runs.last[i] - runs.first[i] + 1;
  for (int i = 0; i < count; ++i) {
    if (root[i] != i) voxel_count[root[i]] += voxel_count[i];
  }
  std::vector<Out> value(count);
  for (int i = 0; i < count; ++i) value[i] = voxel_count[root[i]] >= min_size ? 1 : 0;
  runs.write(out, value, Out(0));
}

}  // namespace

// The result is 0/1, raw for a raw volume and integer otherwise: 1 on the
// foreground voxels (value != 0, NA included) of components of at least
// `min_size` voxels, 6-, 18- or 26-connected.
SEXP remove_small_objects_3d_cpp(SEXP input, double min_size, int connectivity) {
  const Rcpp::RObject image = vasko::readable_voxels(input);
  vasko::check_connectivity(connectivity, 3);
  const vasko::ImageShape shape = vasko::image_shape(image);
  vasko::check_run_forest_size(shape.size(), "remove_small_objects_3d_cpp");
  const bool raw = TYPEOF(image) == RAWSXP;
  Rcpp::RObject kept(Rf_allocVector(raw ? RAWSXP : INTSXP, shape.size()));
  kept.attr("dim") = Rf_duplicate(Rf_getAttrib(image, R_DimSymbol));
  if (shape.size() == 0) return kept;
  vasko::with_voxels(image, [&](auto voxels) {
    if (raw) {
      keep_large(voxels, RAW(kept), shape, connectivity, min_size);
    } else {
      keep_large(voxels, INTEGER(kept), shape, connectivity, min_size);
    }
  });
  return kept;
}
