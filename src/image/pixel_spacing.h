// The size of a pixel (a voxel in a volume): the distance between the
// centres of two neighbours along each axis, in R's array order: rows,
// columns, slices. One type and one check for every family.
#ifndef VASKO_IMAGE_PIXEL_SPACING_H
#define VASKO_IMAGE_PIXEL_SPACING_H

#include <Rcpp.h>

#include <cmath>

namespace vasko {

struct PixelSpacing {
  double row = 1.0;
  double col = 1.0;
  // A matrix has one slice; its spacing is never read.
  double slice = 1.0;
  bool unit() const { return row == 1.0 && col == 1.0 && slice == 1.0; }
  // The step between diagonal neighbours in a plane of rows and columns.
  double diagonal() const { return std::sqrt(row * row + col * col); }
};

// The spacing argument of a registered routine: one positive finite number
// per dimension of the image (`dimensions` is 2 or 3).
inline PixelSpacing checked_spacing(const Rcpp::NumericVector& spacing, int dimensions = 2) {
  bool ok = spacing.size() == dimensions;
  for (R_xlen_t k = 0; ok && k < spacing.size(); ++k) {
    ok = std::isfinite(spacing[k]) && spacing[k] > 0;
  }
  if (!ok) Rcpp::stop("The spacing must be one positive finite number per dimension of the image.");
  PixelSpacing out;
  out.row = spacing[0];
  out.col = spacing[1];
  if (dimensions == 3) out.slice = spacing[2];
  return out;
}

}  // namespace vasko

#endif  // VASKO_IMAGE_PIXEL_SPACING_H
