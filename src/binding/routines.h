// The algorithm functions that the registered routines call, one per source
// file under thinning/ and distance/.
#ifndef VASKO_BINDING_ROUTINES_H
#define VASKO_BINDING_ROUTINES_H

#include "image/image_matrix.h"

ImageMatrix zhang_suen_cpp(ImageMatrix image, int max_iter);
ImageMatrix guo_hall_cpp(ImageMatrix image, int max_iter);
ImageMatrix hilditch_cpp(ImageMatrix image, int max_iter);
ImageMatrix k3m_cpp(ImageMatrix image, int max_iter);
ImageMatrix lee_cpp(ImageMatrix image, int max_iter);
ImageMatrix holt_cpp(ImageMatrix image, int max_iter);
ImageMatrix opta_cpp(ImageMatrix image, int max_iter);

DistanceMatrix distance_transform_cpp(ImageMatrix image, int metric);
Rcpp::List medial_axis_cpp(ImageMatrix image);

#endif  // VASKO_BINDING_ROUTINES_H
