// Hole filling in a volume: background components (cavities) that do not
// touch the volume's border, and have at most `max_size` voxels, become
// foreground. The background is connected the way complementary to the
// objects: 6-connected for 26- and 18-connected objects, 26-connected for
// 6-connected ones, so that a shell closed by edge or corner steps still
// encloses its cavity.
//
// The first pass over the background runs (volume_runs.h) joins them; each
// run's length and whether it lies on the border are gathered at the roots,
// and the second pass writes 1 everywhere but on the background runs that
// stay background.
#include "cleanup/volume_runs.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/image_shape.h"
#include "image/voxel_reader.h"

#include <vector>

namespace {

template <typename T, typename Out>
void fill_volume(const T* image, Out* out, const vasko::ImageShape& shape, int connectivity,
                 double max_size) {
  vasko::VolumeRuns runs(shape);
  runs.build<true>(image, connectivity == 6 ? 26 : 6);
  runs.forest.flatten();
  const std::vector<int>& root = runs.forest.parent;
  const int count = runs.run_count();
  // Sizes stay below INT_MAX: the volume has fewer voxels.
  std::vector<int> voxel_count(count);
  std::vector<unsigned char> on_border(count, 0);
  const int cols = shape.cols;
  const int lines = shape.cols * shape.slices;
  for (int l = 0; l < lines; ++l) {
    const int c = l % cols;
    const int s = l / cols;
    const bool border_line = c == 0 || c == cols - 1 || s == 0 || s == shape.slices - 1;
    for (int k = runs.line_start[l]; k < runs.line_start[l + 1]; ++k) {
      voxel_count[k] = runs.last[k] - runs.first[k] + 1;
      on_border[k] = border_line || runs.first[k] == 0 || runs.last[k] == shape.rows - 1;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (root[i] == i) continue;
    voxel_count[root[i]] += voxel_count[i];
    on_border[root[i]] |= on_border[i];
  }
  std::vector<Out> value(count);
  for (int i = 0; i < count; ++i) {
    const int r = root[i];
    value[i] = !on_border[r] && voxel_count[r] <= max_size ? 1 : 0;
  }
  runs.write(out, value, Out(1));
}

}  // namespace

// `connectivity` is that of the objects (6, 18 or 26). The result is 0/1,
// raw for a raw volume and integer otherwise: 1 on the foreground (value
// != 0, NA included) and on the cavities filled.
SEXP fill_holes_3d_cpp(SEXP input, int connectivity, double max_size) {
  const Rcpp::RObject image = vasko::readable_voxels(input);
  vasko::check_connectivity(connectivity, 3);
  const vasko::ImageShape shape = vasko::image_shape(image);
  vasko::check_run_forest_size(shape.size(), "fill_holes_3d_cpp");
  const bool raw = TYPEOF(image) == RAWSXP;
  Rcpp::RObject filled(Rf_allocVector(raw ? RAWSXP : INTSXP, shape.size()));
  filled.attr("dim") = Rf_duplicate(Rf_getAttrib(image, R_DimSymbol));
  if (shape.size() == 0) return filled;
  vasko::with_voxels(image, [&](auto voxels) {
    if (raw) {
      fill_volume(voxels, RAW(filled), shape, connectivity, max_size);
    } else {
      fill_volume(voxels, INTEGER(filled), shape, connectivity, max_size);
    }
  });
  return filled;
}
