// Entry wrappers of the registered routines, written by hand because
// Rcpp::compileAttributes() does not look into sub-folders of src/.
//
// They follow Rcpp's export-wrapper protocol (BEGIN_RCPP / END_RCPP): the
// result holder, then the random-number-generator scope, then the arguments.
// The second argument is converted before the image, so when both are bad
// the error about the second one reaches R. Leaving the try block destroys
// the handles and the scope (exitRNGScope) before the holder, also when an
// exception unwinds; END_RCPP then turns the exception into an R condition
// and raises it with stop() in R's base environment.
#include "binding/routines.h"

#include <type_traits>

namespace {

// Rcpp counts a single-value argument with Rf_length(), which for a long
// vector raises an R error that jumps over these C++ frames (the RNG scope
// would never be left). Such a vector is refused first, with Rcpp's message.
template <typename T>
SEXP refuse_long_single_value(SEXP x) {
  if (std::is_arithmetic<T>::value && Rf_xlength(x) > R_LEN_T_MAX) {
    throw Rcpp::not_compatible("Expecting a single value: [extent=%i].",
                               Rf_xlength(x));
  }
  return x;
}

template <typename Result, Result (*algorithm)(ImageMatrix)>
SEXP image_entry(SEXP image_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  Rcpp::traits::input_parameter<ImageMatrix>::type image(image_sexp);
  result = Rcpp::wrap(algorithm(image));
  return result;
  END_RCPP
}

// One instantiation per routine, so that each has its own `stop` symbol.
// Every other argument is converted before the image.
template <typename Result, typename Second, Result (*algorithm)(ImageMatrix, Second)>
SEXP image_and_value_entry(SEXP image_sexp, SEXP second_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  typename Rcpp::traits::input_parameter<Second>::type second(
      refuse_long_single_value<Second>(second_sexp));
  Rcpp::traits::input_parameter<ImageMatrix>::type image(image_sexp);
  result = Rcpp::wrap(algorithm(image, second));
  return result;
  END_RCPP
}

template <typename Result, typename Second, typename Third, typename Fourth,
          Result (*algorithm)(ImageMatrix, Second, Third, Fourth)>
SEXP image_and_three_values_entry(SEXP image_sexp, SEXP second_sexp,
                                  SEXP third_sexp, SEXP fourth_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  typename Rcpp::traits::input_parameter<Second>::type second(
      refuse_long_single_value<Second>(second_sexp));
  typename Rcpp::traits::input_parameter<Third>::type third(
      refuse_long_single_value<Third>(third_sexp));
  typename Rcpp::traits::input_parameter<Fourth>::type fourth(
      refuse_long_single_value<Fourth>(fourth_sexp));
  Rcpp::traits::input_parameter<ImageMatrix>::type image(image_sexp);
  result = Rcpp::wrap(algorithm(image, second, third, fourth));
  return result;
  END_RCPP
}

template <typename Result, Result (*algorithm)()>
SEXP no_argument_entry() {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  result = Rcpp::wrap(algorithm());
  return result;
  END_RCPP
}

template <typename Result, typename Second, typename Third,
          Result (*algorithm)(ImageMatrix, Second, Third)>
SEXP image_and_two_values_entry(SEXP image_sexp, SEXP second_sexp, SEXP third_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  typename Rcpp::traits::input_parameter<Second>::type second(
      refuse_long_single_value<Second>(second_sexp));
  typename Rcpp::traits::input_parameter<Third>::type third(
      refuse_long_single_value<Third>(third_sexp));
  Rcpp::traits::input_parameter<ImageMatrix>::type image(image_sexp);
  result = Rcpp::wrap(algorithm(image, second, third));
  return result;
  END_RCPP
}

template <typename Result, typename Second, typename Third, typename Fourth, typename Fifth,
          Result (*algorithm)(ImageMatrix, Second, Third, Fourth, Fifth)>
SEXP image_and_four_values_entry(SEXP image_sexp, SEXP second_sexp, SEXP third_sexp,
                                 SEXP fourth_sexp, SEXP fifth_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  typename Rcpp::traits::input_parameter<Second>::type second(
      refuse_long_single_value<Second>(second_sexp));
  typename Rcpp::traits::input_parameter<Third>::type third(
      refuse_long_single_value<Third>(third_sexp));
  typename Rcpp::traits::input_parameter<Fourth>::type fourth(
      refuse_long_single_value<Fourth>(fourth_sexp));
  typename Rcpp::traits::input_parameter<Fifth>::type fifth(
      refuse_long_single_value<Fifth>(fifth_sexp));
  Rcpp::traits::input_parameter<ImageMatrix>::type image(image_sexp);
  result = Rcpp::wrap(algorithm(image, second, third, fourth, fifth));
  return result;
  END_RCPP
}

// Routines that read a vector as it is, without coercing it to an image.
template <typename Result, Result (*routine)(SEXP)>
SEXP values_entry(SEXP values_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  result = Rcpp::wrap(routine(values_sexp));
  return result;
  END_RCPP
}

}  // namespace

extern "C" {

SEXP _vasko_checked_access_cpp(SEXP image, SEXP offset) {
  return image_and_value_entry<Rcpp::List, double, checked_access_cpp>(image, offset);
}
SEXP _vasko_connected_medial_axis_cpp(SEXP image) {
  return image_entry<Rcpp::List, connected_medial_axis_cpp>(image);
}
SEXP _vasko_distance_transform_cpp(SEXP image, SEXP metric) {
  return image_and_value_entry<DistanceMatrix, int, distance_transform_cpp>(image, metric);
}
SEXP _vasko_fill_holes_cpp(SEXP image, SEXP connectivity) {
  return image_and_value_entry<ImageMatrix, int, fill_holes_cpp>(image, connectivity);

}
SEXP _vasko_euclidean_distance_cpp(SEXP image, SEXP spacing) {
  return image_and_value_entry<DistanceMatrix, Rcpp::NumericVector, euclidean_distance_cpp>(
      image, spacing);
}
SEXP _vasko_guo_hall_cpp(SEXP image, SEXP max_iter) {
  return image_and_value_entry<ImageMatrix, int, guo_hall_cpp>(image, max_iter);
}
SEXP _vasko_hilditch_cpp(SEXP image, SEXP max_iter) {
  return image_and_value_entry<ImageMatrix, int, hilditch_cpp>(image, max_iter);
}
SEXP _vasko_holt_cpp(SEXP image, SEXP max_iter) {
  return image_and_value_entry<ImageMatrix, int, holt_cpp>(image, max_iter);
}
SEXP _vasko_k3m_cpp(SEXP image, SEXP max_iter) {
  return image_and_value_entry<ImageMatrix, int, k3m_cpp>(image, max_iter);
}
SEXP _vasko_label_components_cpp(SEXP image, SEXP connectivity, SEXP background) {
  return image_and_two_values_entry<ImageMatrix, int, int, label_components_cpp>(
      image, connectivity, background);
}
SEXP _vasko_lee_cpp(SEXP image, SEXP max_iter) {
  return image_and_value_entry<ImageMatrix, int, lee_cpp>(image, max_iter);
}
SEXP _vasko_longest_shortest_paths_cpp(SEXP from_sexp, SEXP to_sexp, SEXP length_sexp,
                                       SEXP node_skeleton_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  Rcpp::traits::input_parameter<Rcpp::NumericVector>::type from(from_sexp);
  Rcpp::traits::input_parameter<Rcpp::NumericVector>::type to(to_sexp);
  Rcpp::traits::input_parameter<Rcpp::NumericVector>::type length(length_sexp);
  Rcpp::traits::input_parameter<Rcpp::NumericVector>::type node_skeleton(node_skeleton_sexp);
  result = Rcpp::wrap(longest_shortest_paths_cpp(from, to, length, node_skeleton));
  return result;
  END_RCPP
}
// The grey image is a double matrix; the six settings are converted first,
// in order, as for the other routines.
SEXP _vasko_local_threshold_cpp(SEXP grey_sexp, SEXP window_rows_sexp,
                                SEXP window_cols_sexp, SEXP method_sexp,
                                SEXP k_sexp, SEXP r_sexp, SEXP offset_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  Rcpp::traits::input_parameter<int>::type window_rows(
      refuse_long_single_value<int>(window_rows_sexp));
  Rcpp::traits::input_parameter<int>::type window_cols(
      refuse_long_single_value<int>(window_cols_sexp));
  Rcpp::traits::input_parameter<int>::type method(
      refuse_long_single_value<int>(method_sexp));
  Rcpp::traits::input_parameter<double>::type k(refuse_long_single_value<double>(k_sexp));
  Rcpp::traits::input_parameter<double>::type r(refuse_long_single_value<double>(r_sexp));
  Rcpp::traits::input_parameter<double>::type offset(
      refuse_long_single_value<double>(offset_sexp));
  Rcpp::traits::input_parameter<DistanceMatrix>::type grey(grey_sexp);
  result = Rcpp::wrap(
      local_threshold_cpp(grey, window_rows, window_cols, method, k, r, offset));
  return result;
  END_RCPP
}
SEXP _vasko_luminance_cpp(SEXP pixels) {
  return values_entry<DistanceMatrix, luminance_cpp>(pixels);

}
SEXP _vasko_local_thickness_cpp(SEXP image, SEXP spacing) {
  return image_and_value_entry<DistanceMatrix, Rcpp::NumericVector, local_thickness_cpp>(
      image, spacing);
}
SEXP _vasko_medial_axis_cpp(SEXP image) {
  return image_entry<Rcpp::List, medial_axis_cpp>(image);
}
SEXP _vasko_medial_axis_with_spacing_cpp(SEXP image, SEXP spacing) {
  return image_and_value_entry<Rcpp::List, Rcpp::NumericVector, medial_axis_with_spacing_cpp>(
      image, spacing);
}
SEXP _vasko_nearest_background_cpp(SEXP image, SEXP spacing) {
  return image_and_value_entry<Rcpp::List, Rcpp::NumericVector, nearest_background_cpp>(
      image, spacing);
}
SEXP _vasko_opta_cpp(SEXP image, SEXP max_iter) {
  return image_and_value_entry<ImageMatrix, int, opta_cpp>(image, max_iter);
}
SEXP _vasko_otsu_threshold_cpp(SEXP values) {
  return values_entry<double, otsu_threshold_cpp>(values);
}
SEXP _vasko_pixel_values_cpp(SEXP image) {
  return values_entry<Rcpp::NumericVector, pixel_values_cpp>(image);
}
SEXP _vasko_prune_skeleton_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                               SEXP drop_components) {
  return image_and_three_values_entry<ImageMatrix, double, int, int, prune_skeleton_cpp>(
      image, min_length, max_iter, drop_components);
}
SEXP _vasko_prune_skeleton_spacing_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                                       SEXP drop_components, SEXP spacing) {
  return image_and_four_values_entry<ImageMatrix, double, int, int, Rcpp::NumericVector,
                                     prune_skeleton_spacing_cpp>(
      image, min_length, max_iter, drop_components, spacing);
}
SEXP _vasko_remove_small_objects_cpp(SEXP image, SEXP min_size, SEXP connectivity) {
  return image_and_two_values_entry<ImageMatrix, double, int, remove_small_objects_cpp>(
      image, min_size, connectivity);
}
SEXP _vasko_skeleton_classes_cpp(SEXP image) {
  return image_entry<ImageMatrix, skeleton_classes_cpp>(image);
}
SEXP _vasko_skeleton_graph_cpp(SEXP image, SEXP distance) {
  return image_and_value_entry<Rcpp::List, DistanceMatrix, skeleton_graph_cpp>(image, distance);
}
SEXP _vasko_thinning_method_names_cpp() {
  return no_argument_entry<Rcpp::CharacterVector, thinning_method_names_cpp>();
}
SEXP _vasko_thinning_path_cpp(SEXP image, SEXP method, SEXP max_iter, SEXP path) {
  return image_and_three_values_entry<ImageMatrix, std::string, int, std::string,
                                      thinning_path_cpp>(image, method, max_iter, path);
}
SEXP _vasko_skeleton_graph_spacing_cpp(SEXP image, SEXP distance, SEXP spacing) {
  return image_and_two_values_entry<Rcpp::List, DistanceMatrix, Rcpp::NumericVector,
                                    skeleton_graph_spacing_cpp>(image, distance, spacing);
}
SEXP _vasko_threshold_cpp(SEXP values, SEXP cut, SEXP invert) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  Rcpp::traits::input_parameter<double>::type cut_value(
      refuse_long_single_value<double>(cut));
  Rcpp::traits::input_parameter<int>::type invert_value(
      refuse_long_single_value<int>(invert));
  result = Rcpp::wrap(threshold_cpp(values, cut_value, invert_value));
  return result;
  END_RCPP
}
SEXP _vasko_thinning_rule_tables_cpp(SEXP method) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  Rcpp::traits::input_parameter<std::string>::type name(method);
  result = Rcpp::wrap(thinning_rule_tables_cpp(name));
  return result;
  END_RCPP
}
SEXP _vasko_zhang_suen_cpp(SEXP image, SEXP max_iter) {
  return image_and_value_entry<ImageMatrix, int, zhang_suen_cpp>(image, max_iter);
}

}  // extern "C"
