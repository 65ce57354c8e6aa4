// Entry wrappers of the registered routines, written by hand because
// Rcpp::compileAttributes() does not look into sub-folders of src/.
//
// Every wrapper is one instantiation of `entry<routine>`, which follows
// Rcpp's export-wrapper protocol (BEGIN_RCPP / END_RCPP): the result holder,
// then the random-number-generator scope, then the arguments. The arguments
// after the first are converted first, in order, and the first (the image,
// where there is one) last, so that when several are bad the error about
// the later ones reaches R. Leaving the try block destroys the converted
// arguments and the scope (exitRNGScope) before the holder, also when an
// exception unwinds; END_RCPP then turns the exception into an R condition
// and raises it with stop() in R's base environment. Each routine has its
// own instantiation, and with it its own `stop` symbol.
#include "binding/routines.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace {

// Rcpp counts a single-value argument with Rf_length(), which for a long
// vector raises an R error that jumps over these C++ frames (the RNG scope
// would never be left). Such a vector is refused first, with Rcpp's message.
template <typename T>
SEXP refuse_long_single_value(SEXP x) {
  // Only int, double and bool parameters are measured; strings, matrices, vectors and plain SEXP
  // arguments pass straight through. A vector of 2147483648 elements is one past R_LEN_T_MAX and
  // is refused here, while one of length 3 passes and is turned down by Rcpp::as() itself. The
  // throw needs an enclosing try block, which entry::call() provides through BEGIN_RCPP.
  if (std::is_arithmetic<T>::value && Rf_xlength(x) > R_LEN_T_MAX) {
    // Rcpp formats by the type of the argument, so %i prints the 64-bit length in full.
    throw Rcpp::not_compatible("Expecting a single value: [extent=%i].",
                               Rf_xlength(x));
  }
  return x;
}

// One argument as the routine takes it, by Rcpp's conversion.
template <typename T>
std::decay_t<T> converted(SEXP x) {
  // The length check is the argument of as(), so it has run before Rcpp looks at the value.
  // decay_t drops const and references, which makes the result a value the caller owns.
  return Rcpp::as<std::decay_t<T>>(refuse_long_single_value<std::decay_t<T>>(x));
}

// Ignores its parameter. Expanded over a pack it gives one SEXP per type: for distance_map_cpp(),
// Rest is std::string, NumericVector, bool, so call() takes three SEXPs after the first.
template <typename>
using sexp_for = SEXP;

// Declared without a body on purpose: the two specialisations below take the signature apart, one
// for routines without arguments and one for the others. A routine must not be overloaded, because
// `auto` could not then tell which function is meant.
template <auto routine>
struct entry;

// Chosen for thinning_method_names_cpp() and vasko_tables_cpp(), which have no first argument to
// split off.
template <typename Result, Result (*routine)()>
struct entry<routine> {
  static SEXP call() {
    BEGIN_RCPP
    Rcpp::RObject result;
    // Leaving this scope writes the generator's seed back to R, which can allocate and so start a
    // garbage collection. `result` is declared earlier and therefore outlives the scope, keeping
    // the routine's value protected meanwhile.
    Rcpp::RNGScope rng_scope;
    result = Rcpp::wrap(routine());
    return result;
    END_RCPP
  }
};

// First is split from Rest only so that it can be converted last. For fill_holes_cpp(), First is
// ImageMatrix and Rest is int, double. With a single argument Rest is empty, the tuple holds
// nothing and std::apply passes `first` alone.
template <typename Result, typename First, typename... Rest,
          Result (*routine)(First, Rest...)>
struct entry<routine> {
  // The compiler checks the number of arguments but not their order, since all of them are SEXP: a
  // wrapper that swapped two would still compile and convert the wrong values.
  static SEXP call(SEXP first_sexp, sexp_for<Rest>... rest_sexp) {
    BEGIN_RCPP
    Rcpp::RObject result;
    Rcpp::RNGScope rng_scope;
    // A braced list is evaluated left to right.
    std::tuple<std::decay_t<Rest>...> rest{converted<Rest>(rest_sexp)...};
    // If fill_holes_cpp() gets an unusable image and c(4L, 8L) as connectivity, the tuple above
    // throws first and R sees the error with extent=2.
    std::decay_t<First> first = converted<First>(first_sexp);
    // The converted values are named objects that live until call() ends, so a routine may return
    // an R object that shares memory with an argument: it stays protected until `result` holds it.
    // Arguments kept as plain SEXP have no holder here and rely on .Call() protecting what it was
    // given. `routine` is a template parameter, so the lambda need not capture it.
    result = Rcpp::wrap(std::apply(
        [&first](auto&... values) { return routine(first, values...); }, rest));
    return result;
    END_RCPP
  }
};

}  // namespace

extern "C" {

// C linkage keeps the symbol name unmangled, so that R can find it. The parameter count is the
// number of arguments .Call() has to pass.
SEXP _vasko_block_distance_cpp(SEXP distance, SEXP factor) {
  return entry<block_distance_cpp>::call(distance, factor);
}
// Only `factor` is converted; both pictures go through as R holds them. A double given for an int
// is cut towards zero, so 2.7 arrives as 2.
SEXP _vasko_block_levels_cpp(SEXP image, SEXP skeleton, SEXP factor) {
  return entry<block_levels_cpp>::call(image, skeleton, factor);
}
SEXP _vasko_block_skeleton_cpp(SEXP image, SEXP classes, SEXP path_row, SEXP path_col,
                              SEXP path_branch, SEXP factor) {
  return entry<block_skeleton_cpp>::call(image, classes, path_row, path_col, path_branch,
                                         factor);
}
SEXP _vasko_volume_projections_cpp(SEXP volume) {
  return entry<volume_projections_cpp>::call(volume);
}
SEXP _vasko_block_slice_cpp(SEXP volume, SEXP slice, SEXP factor) {
  return entry<block_slice_cpp>::call(volume, slice, factor);
}
// The metric must be a single string; otherwise the conversion throws and the routine is not
// entered.
SEXP _vasko_chamfer_distance_3d_cpp(SEXP image, SEXP metric) {
  return entry<chamfer_distance_3d_cpp>::call(image, metric);
}
SEXP _vasko_checked_access_cpp(SEXP image, SEXP offset) {
  return entry<checked_access_cpp>::call(image, offset);
}
SEXP _vasko_connected_medial_axis_3d_cpp(SEXP image, SEXP spacing) {
  return entry<connected_medial_axis_3d_cpp>::call(image, spacing);
}
SEXP _vasko_connected_medial_axis_cpp(SEXP image) {
  return entry<connected_medial_axis_cpp>::call(image);
}
SEXP _vasko_connected_medial_axis_with_spacing_cpp(SEXP image, SEXP spacing) {
  return entry<connected_medial_axis_with_spacing_cpp>::call(image, spacing);
}
// An NA for `zero_one_only` converts to true, because R stores it as a non-zero integer.
SEXP _vasko_distance_map_cpp(SEXP image, SEXP metric, SEXP spacing, SEXP zero_one_only) {
  return entry<distance_map_cpp>::call(image, metric, spacing, zero_one_only);
}
SEXP _vasko_distance_transform_cpp(SEXP image, SEXP metric) {
  return entry<distance_transform_cpp>::call(image, metric);
}
SEXP _vasko_euclidean_distance_cpp(SEXP image, SEXP spacing) {
  return entry<euclidean_distance_cpp>::call(image, spacing);
}
SEXP _vasko_euclidean_distance_3d_cpp(SEXP image, SEXP spacing) {
  return entry<euclidean_distance_3d_cpp>::call(image, spacing);
}
SEXP _vasko_euclidean_distance_3d_path_cpp(SEXP image, SEXP spacing, SEXP path) {
  return entry<euclidean_distance_3d_path_cpp>::call(image, spacing, path);
}
// `max_size` stays a double, so Inf passes and puts no limit on the holes filled. With NA or NaN
// the routine's comparison is false and no hole is filled.
SEXP _vasko_fill_holes_cpp(SEXP image, SEXP connectivity, SEXP max_size) {
  return entry<fill_holes_cpp>::call(image, connectivity, max_size);
}
// The image is passed on as the very object R supplied: fill_holes_3d_cpp() compares it by
// identity with its readable form and checks the values only when the two are the same.
// `check_values` is an int, so NA counts as non-zero here.
SEXP _vasko_fill_holes_3d_cpp(SEXP image, SEXP connectivity, SEXP max_size, SEXP check_values) {
  return entry<fill_holes_3d_cpp>::call(image, connectivity, max_size, check_values);
}
SEXP _vasko_guo_hall_cpp(SEXP image, SEXP max_iter) {
  return entry<guo_hall_cpp>::call(image, max_iter);
}
SEXP _vasko_hilditch_cpp(SEXP image, SEXP max_iter) {
  return entry<hilditch_cpp>::call(image, max_iter);
}
SEXP _vasko_holt_cpp(SEXP image, SEXP max_iter) {
  return entry<holt_cpp>::call(image, max_iter);
}
SEXP _vasko_k3m_cpp(SEXP image, SEXP max_iter) {
  return entry<k3m_cpp>::call(image, max_iter);
}
// `background` is an int used as a switch: R's TRUE arrives as 1 and labels the zeros, FALSE as 0
// and labels the foreground.
SEXP _vasko_label_components_cpp(SEXP image, SEXP connectivity, SEXP background) {
  return entry<label_components_cpp>::call(image, connectivity, background);
}
SEXP _vasko_label_components_3d_cpp(SEXP image, SEXP connectivity, SEXP background) {
  return entry<label_components_3d_cpp>::call(image, connectivity, background);
}
SEXP _vasko_lee_cpp(SEXP image, SEXP max_iter) {
  return entry<lee_cpp>::call(image, max_iter);
}
SEXP _vasko_local_thickness_cpp(SEXP image, SEXP spacing) {
  return entry<local_thickness_cpp>::call(image, spacing);
}
SEXP _vasko_local_thickness_3d_cpp(SEXP image, SEXP spacing) {
  return entry<local_thickness_3d_cpp>::call(image, spacing);
}

SEXP _vasko_local_thickness_3d_lines_cpp(SEXP image, SEXP spacing) {
  return entry<local_thickness_3d_lines_cpp>::call(image, spacing);
}
SEXP _vasko_local_thickness_unboxed_cpp(SEXP image, SEXP spacing) {
  return entry<local_thickness_unboxed_cpp>::call(image, spacing);
}
// The window sizes and `method` are ints and the last three are doubles, so a fraction is lost in
// the former and kept in the latter.
SEXP _vasko_local_threshold_cpp(SEXP grey, SEXP window_rows, SEXP window_cols, SEXP method,
                                SEXP k, SEXP r, SEXP offset) {
  return entry<local_threshold_cpp>::call(grey, window_rows, window_cols, method, k, r, offset);
}
// All four become numeric vectors, with integer input coerced to double. Their lengths are not
// compared here.
SEXP _vasko_longest_shortest_paths_cpp(SEXP from, SEXP to, SEXP length,
                                       SEXP node_skeleton) {
  return entry<longest_shortest_paths_cpp>::call(from, to, length, node_skeleton);
}
SEXP _vasko_skeleton_summary_cpp(SEXP nodes, SEXP branches) {
  return entry<skeleton_summary_cpp>::call(nodes, branches);
}
SEXP _vasko_luminance_cpp(SEXP pixels) {
  return entry<luminance_cpp>::call(pixels);
}
SEXP _vasko_medial_axis_cpp(SEXP image) {
  return entry<medial_axis_cpp>::call(image);
}
SEXP _vasko_medial_axis_with_spacing_cpp(SEXP image, SEXP spacing) {
  return entry<medial_axis_with_spacing_cpp>::call(image, spacing);
}
SEXP _vasko_nearest_background_cpp(SEXP image, SEXP spacing) {
  return entry<nearest_background_cpp>::call(image, spacing);
}
SEXP _vasko_nearest_background_3d_cpp(SEXP image, SEXP spacing) {
  return entry<nearest_background_3d_cpp>::call(image, spacing);
}
SEXP _vasko_nearest_background_3d_path_cpp(SEXP image, SEXP spacing, SEXP path) {
  return entry<nearest_background_3d_path_cpp>::call(image, spacing, path);
}
SEXP _vasko_opta_cpp(SEXP image, SEXP max_iter) {
  return entry<opta_cpp>::call(image, max_iter);
}
SEXP _vasko_otsu_threshold_cpp(SEXP values) {
  return entry<otsu_threshold_cpp>::call(values);
}
SEXP _vasko_pixel_values_cpp(SEXP image) {
  return entry<pixel_values_cpp>::call(image);
}
// The double returned is wrapped as a numeric vector of length one, so -1 reaches R as an ordinary
// value and not as an error.
SEXP _vasko_mask_ones_cpp(SEXP x) {
  return entry<mask_ones_cpp>::call(x);
}
SEXP _vasko_prune_skeleton_3d_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                                   SEXP drop_components, SEXP spacing) {
  return entry<prune_skeleton_3d_cpp>::call(image, min_length, max_iter, drop_components,
                                            spacing);
}
SEXP _vasko_prune_skeleton_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                               SEXP drop_components) {
  return entry<prune_skeleton_cpp>::call(image, min_length, max_iter, drop_components);
}
// Takes the arguments of the wrapper above in the same order, with `spacing` added at the end.
SEXP _vasko_prune_skeleton_spacing_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                                       SEXP drop_components, SEXP spacing) {
  return entry<prune_skeleton_spacing_cpp>::call(
      image, min_length, max_iter, drop_components, spacing);
}
SEXP _vasko_remove_small_objects_cpp(SEXP image, SEXP min_size, SEXP connectivity) {
  return entry<remove_small_objects_cpp>::call(image, min_size, connectivity);
}
SEXP _vasko_remove_small_objects_3d_cpp(SEXP image, SEXP min_size, SEXP connectivity, SEXP check_values) {
  return entry<remove_small_objects_3d_cpp>::call(image, min_size, connectivity, check_values);
}
SEXP _vasko_skeleton_class_projection_cpp(SEXP image) {
  return entry<skeleton_class_projection_cpp>::call(image);
}
SEXP _vasko_skeleton_classes_3d_cpp(SEXP image) {
  return entry<skeleton_classes_3d_cpp>::call(image);
}
SEXP _vasko_skeleton_classes_cpp(SEXP image) {
  return entry<skeleton_classes_cpp>::call(image);
}
SEXP _vasko_skeleton_thinness_cpp(SEXP image) {
  return entry<skeleton_thinness_cpp>::call(image);
}
// `classes` is a flag here, the routine's `projected_classes`, and not a matrix of classes as in
// the block skeleton wrapper.
SEXP _vasko_skeleton_graph_3d_cpp(SEXP image, SEXP distance, SEXP spacing, SEXP classes) {
  return entry<skeleton_graph_3d_cpp>::call(image, distance, spacing, classes);
}
SEXP _vasko_skeleton_graph_cpp(SEXP image, SEXP distance) {
  return entry<skeleton_graph_cpp>::call(image, distance);
}
SEXP _vasko_skeleton_graph_spacing_cpp(SEXP image, SEXP distance, SEXP spacing) {
  return entry<skeleton_graph_spacing_cpp>::call(image, distance, spacing);
}
SEXP _vasko_skeleton_graph_classes_cpp(SEXP image, SEXP distance, SEXP spacing) {
  return entry<skeleton_graph_classes_cpp>::call(image, distance, spacing);
}
SEXP _vasko_thin_image_cpp(SEXP image, SEXP method, SEXP max_iter, SEXP border,
                           SEXP zero_one_only) {
  return entry<thin_image_cpp>::call(image, method, max_iter, border, zero_one_only);
}
SEXP _vasko_thinning_method_names_cpp() {
  return entry<thinning_method_names_cpp>::call();
}
SEXP _vasko_thinning_path_cpp(SEXP image, SEXP method, SEXP max_iter, SEXP path) {
  return entry<thinning_path_cpp>::call(image, method, max_iter, path);
}
// `path` and `border` are both strings, so exchanging them would pass the conversion unnoticed;
// the order has to follow the routine's declaration.
SEXP _vasko_volume_thinning_path_cpp(SEXP image, SEXP method, SEXP max_iter, SEXP path,
                                     SEXP border) {
  return entry<volume_thinning_path_cpp>::call(image, method, max_iter, path, border);
}
SEXP _vasko_thinning_rule_tables_cpp(SEXP method) {
  return entry<thinning_rule_tables_cpp>::call(method);
}
SEXP _vasko_threshold_cpp(SEXP values, SEXP cut, SEXP invert) {
  return entry<threshold_cpp>::call(values, cut, invert);
}
// The name doubles up because the prefix _vasko_ is put before a routine that itself starts with
// vasko_.
SEXP _vasko_vasko_tables_cpp() {
  return entry<vasko_tables_cpp>::call();
}
SEXP _vasko_zhang_suen_cpp(SEXP image, SEXP max_iter) {
  return entry<zhang_suen_cpp>::call(image, max_iter);
}

}  // extern "C"
