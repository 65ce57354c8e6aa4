// Hole filling: background components that do not touch the image border,
// and have at most `max_size` pixels, become foreground. Holes are connected
// with the connectivity complementary to the foreground's (4 for 8-connected
// objects and the other way round), so that a diagonal gap in an 8-connected
// outline does not open a hole.
//
// The first pass over the background runs (run_forest.h) joins them and
// notes each run's length and whether it lies on the border; both are
// gathered at the roots, and the second pass writes 1 everywhere but on the
// background runs that stay background.
#include "cleanup/run_forest.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/fresh_matrix.h"

// `connectivity` is that of the foreground objects (4 or 8). The result is a
// 0/1 integer matrix: 1 on the foreground (value != 0, NA included) and on
// the holes filled.
ImageMatrix fill_holes_cpp(ImageMatrix image, int connectivity, double max_size) {
  vasko::check_connectivity(connectivity, 2);
  const R_xlen_t size = Rf_xlength(image);
  vasko::check_run_forest_size(size, "fill_holes_cpp");
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix filled = vasko::fresh_matrix<INTSXP>(nrow, ncol);
  vasko::ColumnRuns runs(nrow, ncol);
  std::vector<int> pixel_count;
  std::vector<unsigned char> on_border;
  runs.build<true>(image.begin(), connectivity == 4, [&](int, int c, int first, int last) {
    pixel_count.push_back(last - first + 1);
    on_border.push_back(c == 0 || c == ncol - 1 || first == 0 || last == nrow - 1);
  });
  runs.forest.flatten();
  const std::vector<int>& root = runs.forest.parent;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (root[i] == static_cast<int>(i)) continue;
    pixel_count[root[i]] += pixel_count[i];
    on_border[root[i]] |= on_border[i];
  }
  std::vector<int> value(root.size() + 1, 0);
  for (std::size_t i = 0; i < root.size(); ++i) {
    const int r = root[i];
    value[i + 1] = !on_border[r] && pixel_count[r] <= max_size ? 1 : 0;
  }
  runs.write(filled.begin(), value, 1);
  return filled;
}
