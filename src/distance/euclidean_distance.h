// The exact Euclidean distance transform with its feature transform, shared
// by the distance transform, the medial axis, nearest_background() and the
// local thickness.
#ifndef VASKO_DISTANCE_EUCLIDEAN_DISTANCE_H
#define VASKO_DISTANCE_EUCLIDEAN_DISTANCE_H

#include <cstddef>

#include "image/image_matrix.h"
#include "image/image_shape.h"

namespace vasko {

// What the transform writes for every pixel: the distance, or the nearest
// background pixel when nearest_row is set.
struct EuclideanOutputs {
  // The distance to the nearest background pixel (value 0) of the image,
  // or its square; +Inf everywhere when the image has no background.
  double* distance = nullptr;
  bool squared = false;
  // That pixel's row and column counted from 1, as R counts them, or NA
  // where the image has no background. Ties pick either pixel.
  int* nearest_row = nullptr;
  int* nearest_col = nullptr;
};

// One separable pass per axis (Felzenszwalb and Huttenlocher 2012): the
// nearest background pixel along each row, then the lower envelope of the
// parabolas (spacing.row * (r - r'))^2 + h(r') down each column. With unit
// spacing every value is an integer and every test is made in integers, so
// the result is exact; with other spacings the squared distances are
// (spacing.row * dr)^2 + (spacing.col * dc)^2 in doubles. All outputs are
// nrow * ncol long, in R's column-major order.
void exact_euclidean_transform(const ImageMatrix& image, PixelSpacing spacing,
                               const EuclideanOutputs& outputs);

// The same on nrow * ncol pixels in column-major order (one slice of a
// volume).
void exact_euclidean_transform(const int* pixels, int nrow, int ncol, PixelSpacing spacing,
                               const EuclideanOutputs& outputs);

// The same on the values of an integer or logical matrix read in place
// (nrow * ncol of them, NA as INT_MIN), when they make a binary image: no
// NA, and only 0 and 1 or only 0 and 255. The first sweep checks them as it
// reads them; on the first column that shows otherwise it stops and
// returns false, with the outputs partly written.
bool exact_euclidean_transform_if_binary(const int* pixels, int nrow, int ncol,
                                         PixelSpacing spacing, const EuclideanOutputs& outputs);

// Square roots in place, +Inf staying +Inf: the same correctly rounded
// values as std::sqrt, two at a time.
void take_square_roots(double* values, std::size_t count);

}  // namespace vasko

#endif  // VASKO_DISTANCE_EUCLIDEAN_DISTANCE_H
