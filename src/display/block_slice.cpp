// One slice of a volume reduced to one value per factor x factor block, the
// largest of its voxels, read in place: neither the volume nor the slice is
// copied.
#include "binding/routines.h"
#include "display/blocks.h"
#include "image/image_shape.h"

DistanceMatrix block_slice_cpp(SEXP volume, int slice, int factor) {
  vasko::checked_block_factor(factor);
  const vasko::ImageShape shape = vasko::image_shape(volume);
  if (slice == NA_INTEGER || slice < 1 || slice > shape.slices) {
    Rcpp::stop("The slice must be one of the volume's slices.");
  }
  DistanceMatrix reduced(vasko::block_count(shape.rows, factor),
                         vasko::block_count(shape.cols, factor));
  std::fill(reduced.begin(), reduced.end(), NA_REAL);
  vasko::ValueRange range;
  const R_xlen_t first = static_cast<R_xlen_t>(slice - 1) * shape.rows * shape.cols;
  vasko::visit_values(volume, [&](auto values) {
    vasko::block_maxima(values + first, shape.rows, shape.cols, factor, reduced.begin(), range);
  });
  return reduced;
}
