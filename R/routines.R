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

medial_axis_cpp <- function(image) {
  .Call(`_vasko_medial_axis_cpp`, image)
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
