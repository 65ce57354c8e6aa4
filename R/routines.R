# Thin R doors to the registered compiled routines. They pass their
# arguments unchanged: conversion and its errors happen in the compiled code.

zhang_suen_cpp <- function(image, max_iter) {
  .Call(`_vasko_zhang_suen_cpp`, image, max_iter)
}

guo_hall_cpp <- function(image, max_iter) {
  .Call(`_vasko_guo_hall_cpp`, image, max_iter)
}

hilditch_cpp <- function(image, max_iter) {
  .Call(`_vasko_hilditch_cpp`, image, max_iter)
}

k3m_cpp <- function(image, max_iter) {
  .Call(`_vasko_k3m_cpp`, image, max_iter)
}

lee_cpp <- function(image, max_iter) {
  .Call(`_vasko_lee_cpp`, image, max_iter)
}

holt_cpp <- function(image, max_iter) {
  .Call(`_vasko_holt_cpp`, image, max_iter)
}

opta_cpp <- function(image, max_iter) {
  .Call(`_vasko_opta_cpp`, image, max_iter)
}

distance_transform_cpp <- function(image, metric) {
  .Call(`_vasko_distance_transform_cpp`, image, metric)
}

# Internal: R's door to the distance transform, the metric by name, and to
# thinning, the method by name, each with an explicit status.
distance_map_cpp <- function(image, metric, spacing, zero_one_only) {
  .Call(`_vasko_distance_map_cpp`, image, metric, spacing, zero_one_only)
}

thin_image_cpp <- function(image, method, max_iter, border, zero_one_only) {
  .Call(`_vasko_thin_image_cpp`, image, method, max_iter, border, zero_one_only)
}

medial_axis_cpp <- function(image) {
  .Call(`_vasko_medial_axis_cpp`, image)
}

# Internal: the names of the thinning methods as the compiled table lists
# them, all the compiled tables of names, and one method's "literal",
# "fast" or "auto" path run directly.
thinning_method_names_cpp <- function() {
  .Call(`_vasko_thinning_method_names_cpp`)
}

vasko_tables_cpp <- function() {
  .Call(`_vasko_vasko_tables_cpp`)
}

thinning_path_cpp <- function(image, method, max_iter, path) {
  .Call(`_vasko_thinning_path_cpp`, image, method, max_iter, path)
}

# Internal: a volume thinning method's literal or fast path, for the tests
# and the benchmarks.
volume_thinning_path_cpp <- function(image, method, max_iter, path, border) {
  .Call(`_vasko_volume_thinning_path_cpp`, image, method, max_iter, path, border)
}

# Internal: one read and write through the checked element access at a
# linear offset, on a copy of the image.
checked_access_cpp <- function(image, offset) {
  .Call(`_vasko_checked_access_cpp`, image, offset)
}

connected_medial_axis_cpp <- function(image) {
  .Call(`_vasko_connected_medial_axis_cpp`, image)
}

connected_medial_axis_with_spacing_cpp <- function(image, spacing) {
  .Call(`_vasko_connected_medial_axis_with_spacing_cpp`, image, spacing)
}

label_components_cpp <- function(image, connectivity, background) {
  .Call(`_vasko_label_components_cpp`, image, connectivity, background)
}

fill_holes_cpp <- function(image, connectivity, max_size) {
  .Call(`_vasko_fill_holes_cpp`, image, connectivity, max_size)
}

fill_holes_3d_cpp <- function(image, connectivity, max_size, check_values) {
  .Call(`_vasko_fill_holes_3d_cpp`, image, connectivity, max_size, check_values)
}

remove_small_objects_cpp <- function(image, min_size, connectivity) {
  .Call(`_vasko_remove_small_objects_cpp`, image, min_size, connectivity)
}

remove_small_objects_3d_cpp <- function(image, min_size, connectivity, check_values) {
  .Call(`_vasko_remove_small_objects_3d_cpp`, image, min_size, connectivity, check_values)
}

local_threshold_cpp <- function(grey, window_rows, window_cols, method, k, r, offset) {
  .Call(`_vasko_local_threshold_cpp`, grey, window_rows, window_cols, method, k, r, offset)
}

pixel_values_cpp <- function(image) {
  .Call(`_vasko_pixel_values_cpp`, image)
}

mask_ones_cpp <- function(x) {
  .Call(`_vasko_mask_ones_cpp`, x)
}

luminance_cpp <- function(pixels) {
  .Call(`_vasko_luminance_cpp`, pixels)
}

otsu_threshold_cpp <- function(values) {
  .Call(`_vasko_otsu_threshold_cpp`, values)
}

threshold_cpp <- function(values, cut, invert) {
  .Call(`_vasko_threshold_cpp`, values, cut, invert)
}

# Internal: a bit-parallel thinning method's rule on all 256 neighbourhoods,
# as the literal path applies it and as its tile formula computes it.
thinning_rule_tables_cpp <- function(method) {
  .Call(`_vasko_thinning_rule_tables_cpp`, method)
}

euclidean_distance_cpp <- function(image, spacing) {
  .Call(`_vasko_euclidean_distance_cpp`, image, spacing)
}

medial_axis_with_spacing_cpp <- function(image, spacing) {
  .Call(`_vasko_medial_axis_with_spacing_cpp`, image, spacing)
}

nearest_background_cpp <- function(image, spacing) {
  .Call(`_vasko_nearest_background_cpp`, image, spacing)
}

local_thickness_cpp <- function(image, spacing) {
  .Call(`_vasko_local_thickness_cpp`, image, spacing)
}

# Internal: local thickness of a volume (integer, logical or raw; a matrix
# gets the 2-D answer), spacing one per dimension.
local_thickness_3d_cpp <- function(image, spacing) {
  .Call(`_vasko_local_thickness_3d_cpp`, image, spacing)
}

# Internal, for the tests: the same painting every ball line by line (the
# reference of local_thickness_3d_cpp()).
local_thickness_3d_lines_cpp <- function(image, spacing) {
  .Call(`_vasko_local_thickness_3d_lines_cpp`, image, spacing)
}

# Internal, for the tests: local thickness painting every listed disc
# column by column (the literal reference of local_thickness_cpp()).
local_thickness_unboxed_cpp <- function(image, spacing) {
  .Call(`_vasko_local_thickness_unboxed_cpp`, image, spacing)
}

# Internal: pictures of large images, one value per factor x factor block.
block_levels_cpp <- function(image, skeleton, factor) {
  .Call(`_vasko_block_levels_cpp`, image, skeleton, factor)
}

block_distance_cpp <- function(distance, factor) {
  .Call(`_vasko_block_distance_cpp`, distance, factor)
}

block_skeleton_cpp <- function(image, classes, path_row, path_col, path_branch, factor) {
  .Call(`_vasko_block_skeleton_cpp`, image, classes, path_row, path_col, path_branch, factor)
}

# Internal: pictures of volumes, the three maximum projections and one
# slice reduced by blocks.
volume_projections_cpp <- function(volume) {
  .Call(`_vasko_volume_projections_cpp`, volume)
}

block_slice_cpp <- function(volume, slice, factor) {
  .Call(`_vasko_block_slice_cpp`, volume, slice, factor)
}

skeleton_thinness_cpp <- function(image) {
  .Call(`_vasko_skeleton_thinness_cpp`, image)
}

skeleton_graph_classes_cpp <- function(image, distance, spacing) {
  .Call(`_vasko_skeleton_graph_classes_cpp`, image, distance, spacing)
}

# Internal: city-block or chessboard distances of a volume, metric by name.
chamfer_distance_3d_cpp <- function(image, metric) {
  .Call(`_vasko_chamfer_distance_3d_cpp`, image, metric)
}

# Internal: the exact Euclidean distance transform of a volume (a matrix is
# one slice), spacing row, col, slice.
euclidean_distance_3d_cpp <- function(image, spacing) {
  .Call(`_vasko_euclidean_distance_3d_cpp`, image, spacing)
}

# Internal, for the tests and benchmarks: the same by one way on request,
# "envelope" or "search".
euclidean_distance_3d_path_cpp <- function(image, spacing, path) {
  .Call(`_vasko_euclidean_distance_3d_path_cpp`, image, spacing, path)
}

# Internal: the nearest background voxel of every voxel of a volume (a
# matrix is one slice) of integer, logical, raw or double voxels, spacing
# row, col, slice: list(row, col, slice).
nearest_background_3d_cpp <- function(image, spacing) {
  .Call(`_vasko_nearest_background_3d_cpp`, image, spacing)
}

# Internal, for the tests and benchmarks: the same by one way on request,
# "envelope" or "search".
nearest_background_3d_path_cpp <- function(image, spacing, path) {
  .Call(`_vasko_nearest_background_3d_path_cpp`, image, spacing, path)
}

# Internal: the components of a volume (or a matrix), 6-, 18- or 26-connected.
label_components_3d_cpp <- function(image, connectivity, background) {
  .Call(`_vasko_label_components_3d_cpp`, image, connectivity, background)
}

# Internal: the connected medial axis of a volume (or a matrix), spacing row,
# col, slice: list(skeleton, distance).
connected_medial_axis_3d_cpp <- function(image, spacing) {
  .Call(`_vasko_connected_medial_axis_3d_cpp`, image, spacing)
}

# Skeletons of matrices and volumes as held (integer, logical or raw).
skeleton_classes_3d_cpp <- function(image) {
  .Call(`_vasko_skeleton_classes_3d_cpp`, image)
}

skeleton_graph_3d_cpp <- function(image, distance, spacing, classes) {
  .Call(`_vasko_skeleton_graph_3d_cpp`, image, distance, spacing, classes)
}

prune_skeleton_3d_cpp <- function(image, min_length, max_iter, drop_components, spacing) {
  .Call(`_vasko_prune_skeleton_3d_cpp`, image, min_length, max_iter, drop_components, spacing)
}

skeleton_class_projection_cpp <- function(image) {
  .Call(`_vasko_skeleton_class_projection_cpp`, image)
}
