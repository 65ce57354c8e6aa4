// The exact Euclidean distance transform of a volume: the squared
// distances of distance/squared_distance_3d.h and one square root per voxel
// in the last pass.
#include "binding/routines.h"
#include "distance/volume_distance_path.h"
#include "distance/squared_distance_3d.h"
#include "image/image_shape.h"
#include "image/voxel_reader.h"

#include <string>

namespace {

using Path = vasko::VolumeDistancePath;

Rcpp::NumericVector euclidean_distance_3d(SEXP input, const Rcpp::NumericVector& spacing, Path path) {
  const Rcpp::RObject image = vasko::readable_voxels(input);
  const vasko::ImageShape shape = vasko::image_shape(image);
  const vasko::PixelSpacing step = vasko::checked_spacing(spacing, 3);
  const R_xlen_t size = shape.size();
  Rcpp::NumericVector result(Rf_allocVector(REALSXP, size));
  Rf_setAttrib(result, R_DimSymbol, Rf_duplicate(Rf_getAttrib(image, R_DimSymbol)));
  if (size == 0) return result;
  double* out = result.begin();
  vasko::with_voxels(image, [&](auto pixels) {
    switch (path) {
      case Path::envelope:
        vasko::volume_distances_by_envelope(pixels, shape, step, out, true);
        break;
      case Path::search:
        vasko::volume_distances_by_search(pixels, shape, step, out, true);
        break;
      default:
        vasko::volume_distances(pixels, shape, step, out, true);
    }
  });
  return result;
}

}  // namespace

// The voxels are integer, logical or raw, read in place (voxel_reader.h).
Rcpp::NumericVector euclidean_distance_3d_cpp(SEXP input, Rcpp::NumericVector spacing) {
  return euclidean_distance_3d(input, spacing, Path::usual);
}

Rcpp::NumericVector euclidean_distance_3d_path_cpp(SEXP input, Rcpp::NumericVector spacing,
                                                   std::string path) {
  return euclidean_distance_3d(input, spacing, vasko::volume_distance_path_named(path));
}
