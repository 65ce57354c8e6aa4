// Connected-component labelling over the runs of the image's columns
// (run_forest.h): one pass to join the runs, one to write the labels.
//
// Labels run 1, 2, ... in the column-major order of each component's first
// pixel; 0 marks the pixels of the other class.
#include "cleanup/run_forest.h"

#include "binding/routines.h"
#include "image/fresh_matrix.h"

namespace {

template <bool kBackground>
void label_runs(const int* image, int* labels, int nrow, int ncol, bool eight_connected) {
  vasko::RunForest forest;
  vasko::build_run_forest<kBackground>(image, nrow, ncol, eight_connected, forest,
                                       [](int, int, int, int) {});
  // Roots in increasing order are the components in the order of their
  // first pixel; every other run points at a smaller one, already labelled.
  std::vector<int>& label = forest.parent;
  int count = 0;
  for (std::size_t i = 0; i < label.size(); ++i) {
    label[i] = label[i] == static_cast<int>(i) ? ++count : label[label[i]];
  }
  const R_xlen_t n = nrow;
  int number = 0;
  for (int c = 0; c < ncol; ++c) {
    int* column = labels + c * n;
    int row = 0;
    vasko::for_each_run_of_column<kBackground>(image + c * n, c, nrow,
                                               [&](int, int first, int last) {
      std::fill(column + row, column + first, 0);
      std::fill(column + first, column + last + 1, label[number++]);
      row = last + 1;
    });
    std::fill(column + row, column + nrow, 0);
  }
}

}  // namespace

// Labels the foreground (value != 0, NA included) or, when `background` is
// non-zero, the background (value == 0), with 4- or 8-connectivity.
ImageMatrix label_components_cpp(ImageMatrix image, int connectivity,
                                 int background) {
  if (connectivity != 4 && connectivity != 8) {
    Rcpp::stop("Connectivity must be 4 or 8.");
  }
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
