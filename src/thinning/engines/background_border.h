// Thinning with the image laid on background: pixels outside the image read
// as 0, so the outermost rows and columns are thinned like any other. The
// result is what padding the image with one row and one column of 0 on each
// side, thinning that and cropping the padding off again gives.
#ifndef VASKO_THINNING_ENGINES_BACKGROUND_BORDER_H
#define VASKO_THINNING_ENGINES_BACKGROUND_BORDER_H

#include "image/fresh_matrix.h"
#include "image/image_matrix.h"
#include "thinning/engines/bit_tiles.h"
#include "thinning/thinning_methods.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace vasko {

// `thin(padded, max_iter)` on a padded copy of the image, cropped back into
// a new matrix with the image's attributes: the way for routines that
// cannot take the border themselves.
template <typename Thin>
ImageMatrix thin_on_padding(Thin thin, ImageMatrix image, int max_iter) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  if (nrow == 0 || ncol == 0) return thin(image, max_iter);
  if (nrow > INT_MAX - 2 || ncol > INT_MAX - 2) Rcpp::stop("The image is too large to pad.");
  const R_xlen_t padded_rows = static_cast<R_xlen_t>(nrow) + 2;
  ImageMatrix padded = fresh_matrix<INTSXP>(nrow + 2, ncol + 2);
  int* to = padded.begin();
  std::fill(to, to + padded_rows + 1, 0);
  for (int c = 0; c < ncol; ++c) {
    int* column = to + (static_cast<R_xlen_t>(c) + 1) * padded_rows;
    std::memcpy(column + 1, image.begin() + static_cast<R_xlen_t>(c) * nrow,
                static_cast<std::size_t>(nrow) * sizeof(int));
    // The last row of this column and the first of the next.
    column[nrow + 1] = 0;
    column[nrow + 2] = 0;
  }
  std::fill(to + (static_cast<R_xlen_t>(ncol) + 1) * padded_rows + 1, to + Rf_xlength(padded), 0);

  const ImageMatrix thinned = thin(padded, max_iter);
  ImageMatrix result = fresh_result_like(image);
  for (int c = 0; c < ncol; ++c) {
    std::memcpy(result.begin() + static_cast<R_xlen_t>(c) * nrow,
                thinned.begin() + (static_cast<R_xlen_t>(c) + 1) * padded_rows + 1,
                static_cast<std::size_t>(nrow) * sizeof(int));
  }
  return result;
}

// A method on background, any image: its `if_zero_one` routine of the
// methods' table, else its literal path on a padded copy, the way for the
// images with other values.
ImageMatrix thin_method_on_background(const ThinningMethod& method, ImageMatrix image,
                                      int max_iter);

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_BACKGROUND_BORDER_H
