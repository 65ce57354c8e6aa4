// Connected-component labelling: two passes over a union-find forest kept in
// the label matrix itself (pixel_forest.h), so that no memory beyond the
// result is needed and nothing recurses.
//
// Labels run 1, 2, ... in the column-major order of each component's first
// pixel; 0 marks the pixels of the other class.
#include "cleanup/pixel_forest.h"

#include "binding/routines.h"

// Labels the foreground (value != 0, NA included) or, when `background` is
// non-zero, the background (value == 0), with 4- or 8-connectivity.
ImageMatrix label_components_cpp(ImageMatrix image, int connectivity,
                                 int background) {
  if (connectivity != 4 && connectivity != 8) {
    Rcpp::stop("Connectivity must be 4 or 8.");
  }
  const R_xlen_t size = Rf_xlength(image);
  vasko::check_forest_size(size, "label_components_cpp");
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix labels = vasko::marker_matrix(nrow, ncol);
  const bool eight = connectivity == 8;
  if (background != 0) {
    vasko::build_pixel_forest(image.begin(), labels.begin(), nrow, ncol, eight,
                              vasko::is_background);
  } else {
    vasko::build_pixel_forest(image.begin(), labels.begin(), nrow, ncol, eight,
                              vasko::is_foreground);
  }
  vasko::number_components(labels.begin(), size);
  return labels;
}
