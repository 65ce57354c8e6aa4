// The exact Euclidean distance transform of a volume: the squared
// distances of distance/squared_distance_3d.h and one square root per voxel
// in the last pass.
#include "binding/routines.h"
#include "distance/squared_distance_3d.h"
#include "image/image_shape.h"
#include "image/voxel_reader.h"

// The voxels are integer, logical or raw, read in place (voxel_reader.h).
Rcpp::NumericVector euclidean_distance_3d_cpp(SEXP input, Rcpp::NumericVector spacing) {
  const Rcpp::RObject image = vasko::readable_voxels(input);
  const vasko::ImageShape shape = vasko::image_shape(image);
  const vasko::PixelSpacing step = vasko::checked_spacing(spacing, 3);
  const R_xlen_t size = shape.size();
  Rcpp::NumericVector result(Rf_allocVector(REALSXP, size));
  Rf_setAttrib(result, R_DimSymbol, Rf_duplicate(Rf_getAttrib(image, R_DimSymbol)));
  if (size == 0) return result;
  double* out = result.begin();
  vasko::with_voxels(image, [&](auto pixels) { vasko::volume_distances(pixels, shape, step, out, true); });
  return result;
}
