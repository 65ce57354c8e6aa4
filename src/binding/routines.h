// The algorithm functions that the registered routines call, one per source
// file under thinning/, distance/, analysis/ and input/.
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

ImageMatrix skeleton_classes_cpp(ImageMatrix image);
Rcpp::List skeleton_graph_cpp(ImageMatrix image, DistanceMatrix distance);
ImageMatrix prune_skeleton_cpp(ImageMatrix image, double min_length, int max_iter,
                               int drop_components);

Rcpp::NumericVector pixel_values_cpp(SEXP image);
DistanceMatrix luminance_cpp(SEXP pixels);
double otsu_threshold_cpp(SEXP values);
ImageMatrix threshold_cpp(SEXP values, double cut, int invert);

#endif  // VASKO_BINDING_ROUTINES_H
