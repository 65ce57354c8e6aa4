// Removal of small objects from a volume: foreground components of fewer
// than `min_size` voxels become background. The first pass over the runs
// (volume_runs.h) joins them, the sizes adding up at the roots, and the
// second pass writes 1 on the runs whose component is large enough.
#include "cleanup/volume_runs.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/image_shape.h"
#include "image/voxel_reader.h"

#include <vector>

namespace {

template <typename T, typename Out>
bool keep_large(const T* image, Out* out, const vasko::ImageShape& shape, int connectivity,
                double min_size, bool check) {
  vasko::WindowedVolumeRuns<Out> runs(shape, out);
  if (!runs.template build<false, false>(image, connectivity, check)) return false;
  runs.flatten();
  const int rows = shape.rows;
  runs.template write_back<false>(image, out, [&](Out* line, const T* voxels, std::uint64_t* bits,
                                                  const std::vector<int>& first,
                                                  const std::vector<int>& last, int number) {
    const int* parent = runs.parents.data();
    bool removed = false;
    for (std::size_t i = 0; i < first.size(); ++i) {
      const int k = number + static_cast<int>(i);
      const int root = parent[k] < 0 ? k : parent[k];
      // Sizes stay below INT_MAX: the volume has fewer voxels.
      if (-parent[root] < min_size) {
        vasko::clear_bits(bits, first[i], last[i]);
        removed = true;
      }
    }
    // A line that keeps every object is its voxels as 0/1.
    if (!removed && voxels != nullptr) {
      vasko::write_members(line, voxels, rows);
      return;
    }
    vasko::write_bits(line, bits, rows);
  });
  return true;
}

}  // namespace

// The result is 0/1, raw for a raw volume and integer otherwise: 1 on the
// foreground voxels (value != 0, NA included) of components of at least
// `min_size` voxels, 6-, 18- or 26-connected. With `check_values` non-zero,
// an integer, logical or raw volume whose values are not 0/1 or 0/255 (or
// hold NA) gives NULL instead, for the R side's checks to name.
SEXP remove_small_objects_3d_cpp(SEXP input, double min_size, int connectivity, int check_values) {
  const Rcpp::RObject image = vasko::readable_voxels(input);
  vasko::check_connectivity(connectivity, 3);
  const vasko::ImageShape shape = vasko::image_shape(image);
  vasko::check_run_forest_size(shape.size(), "remove_small_objects_3d_cpp");
  const bool raw = TYPEOF(image) == RAWSXP;
  // The result is not advised to use huge pages (image/huge_pages.h): at
  // 512^3 and 1024^3 the first call in a fresh process on a busy machine
  // then waited for the kernel to find them, up to 2.7 times as long as
  // with ordinary pages.
  Rcpp::RObject kept(Rf_allocVector(raw ? RAWSXP : INTSXP, shape.size()));
  kept.attr("dim") = Rf_duplicate(Rf_getAttrib(image, R_DimSymbol));
  if (shape.size() == 0) return kept;
  const bool check = check_values != 0 && image == input;
  const bool binary = vasko::with_voxels(image, [&](auto voxels) {
    return raw ? keep_large(voxels, RAW(kept), shape, connectivity, min_size, check)
               : keep_large(voxels, INTEGER(kept), shape, connectivity, min_size, check);
  });
  return binary ? SEXP(kept) : R_NilValue;
}
