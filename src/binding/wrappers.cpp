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

namespace {

// One instantiation per routine, so that each has its own `stop` symbol.
template <typename Result, Result (*algorithm)(ImageMatrix, int)>
SEXP image_and_int_entry(SEXP image_sexp, SEXP int_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  Rcpp::traits::input_parameter<int>::type second(int_sexp);
  Rcpp::traits::input_parameter<ImageMatrix>::type image(image_sexp);
  result = Rcpp::wrap(algorithm(image, second));
  return result;
  END_RCPP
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

// The analysis routines take further arguments of their own types. As with
// the routines above, every other argument is converted before the image.
template <typename Result, typename Second, Result (*algorithm)(ImageMatrix, Second)>
SEXP image_and_value_entry(SEXP image_sexp, SEXP second_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  Rcpp::RNGScope rng_scope;
  typename Rcpp::traits::input_parameter<Second>::type second(second_sexp);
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
  typename Rcpp::traits::input_parameter<Second>::type second(second_sexp);
  typename Rcpp::traits::input_parameter<Third>::type third(third_sexp);
  typename Rcpp::traits::input_parameter<Fourth>::type fourth(fourth_sexp);
  Rcpp::traits::input_parameter<ImageMatrix>::type image(image_sexp);
  result = Rcpp::wrap(algorithm(image, second, third, fourth));
  return result;
  END_RCPP
}

}  // namespace

extern "C" {

SEXP _vasko_distance_transform_cpp(SEXP image, SEXP metric) {
  return image_and_int_entry<DistanceMatrix, distance_transform_cpp>(image, metric);
}
SEXP _vasko_guo_hall_cpp(SEXP image, SEXP max_iter) {
  return image_and_int_entry<ImageMatrix, guo_hall_cpp>(image, max_iter);
}
SEXP _vasko_hilditch_cpp(SEXP image, SEXP max_iter) {
  return image_and_int_entry<ImageMatrix, hilditch_cpp>(image, max_iter);
}
SEXP _vasko_holt_cpp(SEXP image, SEXP max_iter) {
  return image_and_int_entry<ImageMatrix, holt_cpp>(image, max_iter);
}
SEXP _vasko_k3m_cpp(SEXP image, SEXP max_iter) {
  return image_and_int_entry<ImageMatrix, k3m_cpp>(image, max_iter);
}
SEXP _vasko_lee_cpp(SEXP image, SEXP max_iter) {
  return image_and_int_entry<ImageMatrix, lee_cpp>(image, max_iter);
}
SEXP _vasko_medial_axis_cpp(SEXP image) {
  return image_entry<Rcpp::List, medial_axis_cpp>(image);
}
SEXP _vasko_opta_cpp(SEXP image, SEXP max_iter) {
  return image_and_int_entry<ImageMatrix, opta_cpp>(image, max_iter);
}
SEXP _vasko_prune_skeleton_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                               SEXP drop_components) {
  return image_and_three_values_entry<ImageMatrix, double, int, int, prune_skeleton_cpp>(
      image, min_length, max_iter, drop_components);
}
SEXP _vasko_skeleton_classes_cpp(SEXP image) {
  return image_entry<ImageMatrix, skeleton_classes_cpp>(image);
}
SEXP _vasko_skeleton_graph_cpp(SEXP image, SEXP distance) {
  return image_and_value_entry<Rcpp::List, DistanceMatrix, skeleton_graph_cpp>(image, distance);
}
SEXP _vasko_zhang_suen_cpp(SEXP image, SEXP max_iter) {
  return image_and_int_entry<ImageMatrix, zhang_suen_cpp>(image, max_iter);
}

}  // extern "C"
