// The algorithm functions that the registered routines call, one per source
// file under thinning/, distance/ and analysis/.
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
DistanceMatrix euclidean_distance_cpp(ImageMatrix image, Rcpp::NumericVector spacing);
Rcpp::List medial_axis_with_spacing_cpp(ImageMatrix image, Rcpp::NumericVector spacing);
Rcpp::List nearest_background_cpp(ImageMatrix image, Rcpp::NumericVector spacing);
DistanceMatrix local_thickness_cpp(ImageMatrix image, Rcpp::NumericVector spacing);

ImageMatrix skeleton_classes_cpp(ImageMatrix image);
Rcpp::List skeleton_graph_cpp(ImageMatrix image, DistanceMatrix distance);
ImageMatrix prune_skeleton_cpp(ImageMatrix image, double min_length, int max_iter,
                               int drop_components);

#endif  // VASKO_BINDING_ROUTINES_H
