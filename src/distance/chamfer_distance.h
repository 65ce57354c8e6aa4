// City-block and chessboard distance transforms: two chamfer passes with
// unit steps.
#ifndef VASKO_DISTANCE_CHAMFER_DISTANCE_H
#define VASKO_DISTANCE_CHAMFER_DISTANCE_H

#include "image/image_matrix.h"

namespace vasko {

// Writes into `out` (nrow * ncol, column-major) the distance of every pixel
// to the nearest background pixel (value 0) of the image, counted in
// 4-neighbour steps (city-block) or 8-neighbour steps (chessboard); +Inf
// everywhere when the image has no background.
void chamfer_distance(const ImageMatrix& image, bool chessboard, double* out);

// The same on the values of an integer or logical matrix read in place
// (nrow * ncol of them, NA as INT_MIN), when they make a binary image: no
// NA, and only 0 and 1 or only 0 and 255. The forward pass checks them as
// it reads them; on the first column that shows otherwise it stops and
// returns false, with `out` partly written.
bool chamfer_distance_if_binary(const int* pixels, int nrow, int ncol, bool chessboard,
                                double* out);

}  // namespace vasko

#endif  // VASKO_DISTANCE_CHAMFER_DISTANCE_H
