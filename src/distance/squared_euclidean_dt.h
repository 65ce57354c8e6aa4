// The exact squared Euclidean distance transform and the encoding it is run
// on, shared by the distance transform and the medial axis.
#ifndef VASKO_DISTANCE_SQUARED_EUCLIDEAN_DT_H
#define VASKO_DISTANCE_SQUARED_EUCLIDEAN_DT_H

#include "image/image_matrix.h"

namespace vasko {

// g(r, c) = min over finite f(r', c') of (r - r')^2 + (c - c')^2 + f(r', c'),
// and +Inf where f holds no finite value. +Inf, -Inf and NaN samples take no
// part. f is only read; g is a new matrix of f's shape.
DistanceMatrix squared_euclidean_dt(const DistanceMatrix& f);

// 0.0 on background pixels (value 0) and +Inf on every other value, NA
// included: the sampled function whose transform is the squared distance to
// the nearest background pixel.
DistanceMatrix background_encoding(ImageMatrix image);

// The element-wise square root of a squared distance map, as a new matrix.
DistanceMatrix square_root_map(const DistanceMatrix& squared);

}  // namespace vasko

#endif  // VASKO_DISTANCE_SQUARED_EUCLIDEAN_DT_H
