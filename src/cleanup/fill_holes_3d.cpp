// Hole filling in a volume: background components (cavities) that do not
// touch the volume's border, and have at most `max_size` voxels, become
// foreground. The background is connected the way complementary to the
// objects: 6-connected for 26- and 18-connected objects, 26-connected for
// 6-connected ones, so that a shell closed by edge or corner steps still
// encloses its cavity.
//
// The first pass over the background runs (volume_runs.h) joins them, and
// the runs on the border with a node for the outside, the sizes adding up
// at the roots; the second pass writes 1 everywhere but on the background
// runs that stay background.
#include "cleanup/volume_runs.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/image_shape.h"
#include "image/voxel_reader.h"

#include <vector>

namespace {

template <typename T, typename Out>
bool fill_volume(const T* image, Out* out, const vasko::ImageShape& shape, int connectivity,
                 double max_size, bool check) {
  vasko::WindowedVolumeRuns<Out> runs(shape, out);
  if (!runs.template build<true, true>(image, connectivity == 6 ? 26 : 6, check)) return false;
  runs.flatten();
  const int rows = shape.rows;
  const int words = rows / 64 + (rows % 64 != 0);
  runs.template write_back<true>(image, out, [&](Out* line, const T* voxels, std::uint64_t* bits,
                                                 const std::vector<int>& first,
                                                 const std::vector<int>& last, int number) {
    const int* parent = runs.parents.data();
    bool filled = false;
    for (std::size_t i = 0; i < first.size(); ++i) {
      const int k = number + static_cast<int>(i);
      const int root = parent[k] < 0 ? k : parent[k];
      // Node 0 is the outside; sizes stay below INT_MAX as the volume does.
      if (root != 0 && -parent[root] <= max_size) {
        if (!filled) {
          for (int w = 0; w < words; ++w) bits[w] = ~bits[w];
          filled = true;
        }
        vasko::set_bits(bits, first[i], last[i]);
      }
    }
    // A line with no cavity is its voxels as 0/1.
    if (!filled && voxels != nullptr) {
      vasko::write_members(line, voxels, rows);
      return;
    }
    if (!filled) {
      for (int w = 0; w < words; ++w) bits[w] = ~bits[w];
    }
    vasko::write_bits(line, bits, rows);
  });
  return true;
}

}  // namespace

// `connectivity` is that of the objects (6, 18 or 26). The result is 0/1,
// raw for a raw volume and integer otherwise: 1 on the foreground (value
// != 0, NA included) and on the cavities filled. With `check_values`
// non-zero, an integer, logical or raw volume whose values are not 0/1 or
// 0/255 (or hold NA) gives NULL instead, for the R side's checks to name.
SEXP fill_holes_3d_cpp(SEXP input, int connectivity, double max_size, int check_values) {
  const Rcpp::RObject image = vasko::readable_voxels(input);
  vasko::check_connectivity(connectivity, 3);
  const vasko::ImageShape shape = vasko::image_shape(image);
  vasko::check_run_forest_size(shape.size(), "fill_holes_3d_cpp");
  const bool raw = TYPEOF(image) == RAWSXP;
  // The result is not advised to use huge pages (image/huge_pages.h): at
  // 512^3 and 1024^3 the first call in a fresh process on a busy machine
  // then waited for the kernel to find them, up to 2.7 times as long as
  // with ordinary pages.
  Rcpp::RObject filled(Rf_allocVector(raw ? RAWSXP : INTSXP, shape.size()));
  filled.attr("dim") = Rf_duplicate(Rf_getAttrib(image, R_DimSymbol));
  if (shape.size() == 0) return filled;
  const bool check = check_values != 0 && image == input;
  const bool binary = vasko::with_voxels(image, [&](auto voxels) {
    return raw ? fill_volume(voxels, RAW(filled), shape, connectivity, max_size, check)
               : fill_volume(voxels, INTEGER(filled), shape, connectivity, max_size, check);
  });
  return binary ? SEXP(filled) : R_NilValue;
}
