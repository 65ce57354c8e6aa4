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

pixel_values_cpp <- function(image) {
  .Call(`_vasko_pixel_values_cpp`, image)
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
