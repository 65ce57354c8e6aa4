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

}  // namespace vasko

#endif  // VASKO_DISTANCE_CHAMFER_DISTANCE_H
