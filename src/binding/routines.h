// The algorithm functions that the registered routines call, one per source
// file under thinning/, distance/, analysis/, cleanup/ and input/.
#ifndef VASKO_BINDING_ROUTINES_H
#define VASKO_BINDING_ROUTINES_H

#include "image/image_matrix.h"

#include <string>

ImageMatrix zhang_suen_cpp(ImageMatrix image, int max_iter);
ImageMatrix guo_hall_cpp(ImageMatrix image, int max_iter);
ImageMatrix hilditch_cpp(ImageMatrix image, int max_iter);
ImageMatrix k3m_cpp(ImageMatrix image, int max_iter);
ImageMatrix lee_cpp(ImageMatrix image, int max_iter);
ImageMatrix holt_cpp(ImageMatrix image, int max_iter);
ImageMatrix opta_cpp(ImageMatrix image, int max_iter);

DistanceMatrix distance_transform_cpp(ImageMatrix image, int metric);
Rcpp::List medial_axis_cpp(ImageMatrix image);
Rcpp::List connected_medial_axis_cpp(ImageMatrix image);
DistanceMatrix euclidean_distance_cpp(ImageMatrix image, Rcpp::NumericVector spacing);
// Internal: city-block or chessboard distances of a volume (or a matrix), by metric name.
Rcpp::NumericVector chamfer_distance_3d_cpp(SEXP image, std::string metric);
// Internal: the exact Euclidean distance transform of a matrix or a
// three-dimensional array, spacing row, col, slice.
Rcpp::NumericVector euclidean_distance_3d_cpp(SEXP image, Rcpp::NumericVector spacing);
// Internal, for the tests and benchmarks: the same by one way on request,
// "envelope" (every line) or "search" (where exact, else the envelope).
Rcpp::NumericVector euclidean_distance_3d_path_cpp(SEXP image, Rcpp::NumericVector spacing,
                                                   std::string path);
// Internal: R's door to the distance transform, the metric by name: the
// status "ok" and the distance map, or with `zero_one_only` the status
// "not_binary" when the image is not an integer or logical matrix of 0/1
// or 0/255 without NA.
Rcpp::List distance_map_cpp(SEXP image, std::string metric, Rcpp::NumericVector spacing,
                            bool zero_one_only);
Rcpp::List connected_medial_axis_with_spacing_cpp(ImageMatrix image,
                                                  Rcpp::NumericVector spacing);
Rcpp::List medial_axis_with_spacing_cpp(ImageMatrix image, Rcpp::NumericVector spacing);
// Internal: the connected medial axis of a volume (or a matrix) of integer,
// logical, raw or double voxels, spacing row, col, slice.
Rcpp::List connected_medial_axis_3d_cpp(SEXP image, Rcpp::NumericVector spacing);
Rcpp::List nearest_background_cpp(ImageMatrix image, Rcpp::NumericVector spacing);
// Internal: the nearest background voxel of every voxel of a volume (or a
// matrix) of integer, logical, raw or double voxels, spacing row, col, slice.
Rcpp::List nearest_background_3d_cpp(SEXP image, Rcpp::NumericVector spacing);
// Internal, for the tests: the same by one way, "envelope" or "search".
Rcpp::List nearest_background_3d_path_cpp(SEXP image, Rcpp::NumericVector spacing,
                                          std::string path);
DistanceMatrix local_thickness_cpp(ImageMatrix image, Rcpp::NumericVector spacing);
// Internal: local thickness of a volume (integer, logical or raw; a matrix
// gets the 2-D answer), spacing one per dimension.
Rcpp::NumericVector local_thickness_3d_cpp(SEXP image, Rcpp::NumericVector spacing);
Rcpp::NumericVector local_thickness_3d_lines_cpp(SEXP image, Rcpp::NumericVector spacing);
// Internal, for the tests: local thickness painting every listed disc
// column by column (the literal reference of local_thickness_cpp()).
DistanceMatrix local_thickness_unboxed_cpp(ImageMatrix image, Rcpp::NumericVector spacing);

ImageMatrix skeleton_classes_cpp(ImageMatrix image);
Rcpp::List skeleton_graph_cpp(ImageMatrix image, DistanceMatrix distance);
ImageMatrix prune_skeleton_cpp(ImageMatrix image, double min_length, int max_iter,
                               int drop_components);
Rcpp::List skeleton_graph_spacing_cpp(ImageMatrix image, DistanceMatrix distance,
                                      Rcpp::NumericVector spacing);
Rcpp::List skeleton_graph_classes_cpp(ImageMatrix image, DistanceMatrix distance,
                                      Rcpp::NumericVector spacing);
ImageMatrix prune_skeleton_spacing_cpp(ImageMatrix image, double min_length, int max_iter,
                                       int drop_components, Rcpp::NumericVector spacing);
Rcpp::List longest_shortest_paths_cpp(Rcpp::NumericVector from, Rcpp::NumericVector to,
                                      Rcpp::NumericVector length,
                                      Rcpp::NumericVector node_skeleton);
Rcpp::List skeleton_summary_cpp(SEXP nodes, SEXP branches);
// Matrices and volumes as held (integer, logical or raw): the graph's
// tables, classes, pruning, and projections along the slices.
Rcpp::IntegerVector skeleton_classes_3d_cpp(SEXP image);
Rcpp::List skeleton_graph_3d_cpp(SEXP image, SEXP distance, Rcpp::NumericVector spacing,
                                 bool projected_classes);
SEXP prune_skeleton_3d_cpp(SEXP image, double min_length, int max_iter, int drop_components,
                           Rcpp::NumericVector spacing);
Rcpp::IntegerMatrix skeleton_class_projection_cpp(SEXP image);

// Internal: the compiled tables of names (methods, metrics,
// connectivities), R's door to thinning with an explicit status, and one
// method's literal or fast path run on request.
Rcpp::CharacterVector thinning_method_names_cpp();
Rcpp::List vasko_tables_cpp();
Rcpp::List thin_image_cpp(SEXP image, std::string method, int max_iter,
                          std::string border, bool zero_one_only);
SEXP volume_thinning_path_cpp(SEXP image, std::string method, int max_iter, std::string path,
                              std::string border);
ImageMatrix thinning_path_cpp(ImageMatrix image, std::string method, int max_iter,
                              std::string path);
// Internal: a bit-parallel method's rule in both forms, for the tests.
SEXP thinning_rule_tables_cpp(std::string method);
// Internal: one read and write through the checked element access, for the tests.
Rcpp::List checked_access_cpp(ImageMatrix image, double offset);

ImageMatrix label_components_cpp(ImageMatrix image, int connectivity, int background);
// Internal: the components of a volume (or a matrix), 6-, 18- or 26-connected.
Rcpp::IntegerVector label_components_3d_cpp(SEXP image, int connectivity, int background);
// Internal: cavities filled and small objects removed in a volume (or a
// matrix), integer, logical or raw; the result raw for raw input.
SEXP fill_holes_3d_cpp(SEXP image, int connectivity, double max_size, int check_values);
SEXP remove_small_objects_3d_cpp(SEXP image, double min_size, int connectivity, int check_values);
ImageMatrix fill_holes_cpp(ImageMatrix image, int connectivity, double max_size);
ImageMatrix remove_small_objects_cpp(ImageMatrix image, double min_size, int connectivity);
DistanceMatrix local_threshold_cpp(DistanceMatrix grey, int window_rows, int window_cols,
                                   int method, double k, double r, double offset);

Rcpp::NumericVector pixel_values_cpp(SEXP image);
// The 1s of a 0/1 integer or logical mask, or -1 for anything else.
double mask_ones_cpp(SEXP x);

// Pictures of large images, one value per factor x factor block.
ImageMatrix block_levels_cpp(SEXP image, SEXP skeleton, int factor);
Rcpp::List block_distance_cpp(SEXP distance, int factor);
ImageMatrix block_skeleton_cpp(SEXP image, ImageMatrix classes, Rcpp::IntegerVector path_row,
                               Rcpp::IntegerVector path_col, Rcpp::IntegerVector path_branch,
                               int factor);
// Pictures of volumes: the maximum projections along each axis, and one
// slice reduced by blocks.
Rcpp::List volume_projections_cpp(SEXP volume);
DistanceMatrix block_slice_cpp(SEXP volume, int slice, int factor);
// A skeleton's pixel count, removable pixels and whether it has a full 2 x 2 block.
Rcpp::NumericVector skeleton_thinness_cpp(SEXP image);
DistanceMatrix luminance_cpp(SEXP pixels);
double otsu_threshold_cpp(SEXP values);
SEXP threshold_cpp(SEXP values, double cut, int invert);

#endif  // VASKO_BINDING_ROUTINES_H
