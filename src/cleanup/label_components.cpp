// Connected-component labelling over the runs of the image's columns
// (run_forest.h): one pass to join the runs, one to write the labels.
//
// Labels run 1, 2, ... in the column-major order of each component's first
// pixel; 0 marks the pixels of the other class.
#include "cleanup/run_forest.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/fresh_matrix.h"

namespace {

template <bool kBackground>
void label_runs(const int* image, int* labels, int nrow, int ncol, bool eight_connected) {
  vasko::ColumnRuns runs(nrow, ncol);
  runs.build<kBackground>(image, eight_connected, [](int, int, int, int) {});
  // Roots in increasing order are the components in the order of their
  // first pixel; every other run points at a smaller one, already labelled.
  const std::vector<int>& parent = runs.forest.parent;
  std::vector<int> label(parent.size() + 1, 0);
  int count = 0;
  for (std::size_t i = 0; i < parent.size(); ++i) {
    label[i + 1] = parent[i] == static_cast<int>(i) ? ++count : label[parent[i] + 1];
  }
  runs.write(labels, label, 0);
}

}  // namespace

// Labels the foreground (value != 0, NA included) or, when `background` is
// non-zero, the background (value == 0), with 4- or 8-connectivity.
ImageMatrix label_components_cpp(ImageMatrix image, int connectivity,
                                 int background) {
  vasko::check_connectivity(connectivity, 2);
  const R_xlen_t size = Rf_xlength(image);
  vasko::check_run_forest_size(size, "label_components_cpp");
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix labels = vasko::fresh_matrix<INTSXP>(nrow, ncol);
  const bool eight = connectivity == 8;
  if (background != 0) {
    label_runs<true>(image.begin(), labels.begin(), nrow, ncol, eight);
  } else {
    label_runs<false>(image.begin(), labels.begin(), nrow, ncol, eight);
  }
  return labels;
}
