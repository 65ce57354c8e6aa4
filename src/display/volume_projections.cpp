// The maximum projections of a volume along each of its axes, from one read
// of it and with no temporary of its size: along slices (rows x cols, the
// XY view), along columns (rows x slices) and along rows (cols x slices).
// NA is skipped; a line of NA only (or of no voxel at all) projects to NA.
// The same read gives what a colour scale needs, the largest finite value
// and the number of negative values, and what the check of a binary volume
// needs: the number of NA values and whether all others are 0 or 1, or 0
// or 255. The volume is read through read-only pointers: a writable one
// into a vector that R holds through a wrapper (as setting attributes makes
// them) would copy it first.
#include "binding/routines.h"
#include "display/blocks.h"
#include "image/image_shape.h"

namespace {

inline void raise(double& most, double value) {
  if (std::isnan(most) || value > most) most = value;
}

}  // namespace

Rcpp::List volume_projections_cpp(SEXP volume) {
  const vasko::ImageShape shape = vasko::image_shape(volume);
  const int rows = shape.rows, cols = shape.cols, slices = shape.slices;
  DistanceMatrix along_slices(rows, cols), along_cols(rows, slices), along_rows(cols, slices);
  for (DistanceMatrix* m : {&along_slices, &along_cols, &along_rows}) {
    std::fill(m->begin(), m->end(), NA_REAL);
  }
  vasko::ValueRange range;
  double missing = 0;
  bool zero_one = true, zero_255 = true;
  vasko::visit_values(volume, [&](auto values) {
    double* xy = along_slices.begin();
    for (int s = 0; s < slices; ++s) {
      double* yz = along_cols.begin() + static_cast<R_xlen_t>(s) * rows;
      double* xz = along_rows.begin() + static_cast<R_xlen_t>(s) * cols;
      for (int c = 0; c < cols; ++c) {
        const auto* column = values + (static_cast<R_xlen_t>(s) * cols + c) * rows;
        double* xy_column = xy + static_cast<R_xlen_t>(c) * rows;
        double line = NA_REAL;
        for (int r = 0; r < rows; ++r) {
          const double value = vasko::as_distance(column[r]);
          if (std::isnan(value)) {
            ++missing;
            continue;
          }
          if (value != 0) {
            zero_one &= value == 1;
            zero_255 &= value == 255;
          }
          range.add(value);
          raise(xy_column[r], value);
          raise(yz[r], value);
          raise(line, value);
        }
        xz[c] = line;
      }
    }
  });
  return Rcpp::List::create(Rcpp::Named("slices") = along_slices,
                            Rcpp::Named("cols") = along_cols,
                            Rcpp::Named("rows") = along_rows,
                            Rcpp::Named("top") = range.top,
                            Rcpp::Named("negative") = range.negative,
                            Rcpp::Named("missing") = missing,
                            Rcpp::Named("zero_one") = zero_one,
                            Rcpp::Named("zero_255") = zero_255);
}
