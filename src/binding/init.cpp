// The routine table and the initialisation entry point. R reaches the
// library only through these registered names.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

extern "C" {

// The prototypes are written out by hand so that the table below can take each address. With C
// linkage the symbol carries no parameter types, so a signature that differs from its definition
// in another source file links without complaint. Every argument and result is a SEXP, as .Call()
// passes them; a new or changed parameter has to be carried through to the definition, this
// prototype and the count in call_routines.
SEXP _vasko_block_distance_cpp(SEXP distance, SEXP factor);
SEXP _vasko_block_levels_cpp(SEXP image, SEXP skeleton, SEXP factor);
SEXP _vasko_block_slice_cpp(SEXP volume, SEXP slice, SEXP factor);
SEXP _vasko_volume_projections_cpp(SEXP volume);
// Six arguments, so its table entry says 6. All six are SEXPs, so the compiler cannot tell
// path_row from path_col when they are swapped; only their position distinguishes them.
SEXP _vasko_block_skeleton_cpp(SEXP image, SEXP classes, SEXP path_row, SEXP path_col,
                              SEXP path_branch, SEXP factor);
SEXP _vasko_chamfer_distance_3d_cpp(SEXP image, SEXP metric);
SEXP _vasko_checked_access_cpp(SEXP image, SEXP offset);
SEXP _vasko_connected_medial_axis_3d_cpp(SEXP image, SEXP spacing);
SEXP _vasko_connected_medial_axis_cpp(SEXP image);
SEXP _vasko_connected_medial_axis_with_spacing_cpp(SEXP image, SEXP spacing);
SEXP _vasko_distance_map_cpp(SEXP image, SEXP metric, SEXP spacing, SEXP zero_one_only);
SEXP _vasko_distance_transform_cpp(SEXP image, SEXP metric);
SEXP _vasko_euclidean_distance_cpp(SEXP image, SEXP spacing);
SEXP _vasko_euclidean_distance_3d_cpp(SEXP image, SEXP spacing);
SEXP _vasko_euclidean_distance_3d_path_cpp(SEXP image, SEXP spacing, SEXP path);
SEXP _vasko_fill_holes_cpp(SEXP image, SEXP connectivity, SEXP max_size);
// Takes check_values after the three arguments that the matrix routine above also has, so the two
// entries differ in their counts, 4 here against 3, and a call written for one does not fit the
// other.
SEXP _vasko_fill_holes_3d_cpp(SEXP image, SEXP connectivity, SEXP max_size, SEXP check_values);
SEXP _vasko_guo_hall_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_hilditch_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_holt_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_k3m_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_label_components_cpp(SEXP image, SEXP connectivity, SEXP background);
SEXP _vasko_label_components_3d_cpp(SEXP image, SEXP connectivity, SEXP background);
SEXP _vasko_lee_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_local_thickness_cpp(SEXP image, SEXP spacing);
SEXP _vasko_local_thickness_3d_cpp(SEXP image, SEXP spacing);
SEXP _vasko_local_thickness_3d_lines_cpp(SEXP image, SEXP spacing);
SEXP _vasko_local_thickness_unboxed_cpp(SEXP image, SEXP spacing);
// The longest argument list in the table, with a count of 7: the image, two window sizes, the
// method, then k, r and offset.
SEXP _vasko_local_threshold_cpp(SEXP grey, SEXP window_rows, SEXP window_cols,
                                SEXP method, SEXP k, SEXP r, SEXP offset);
// The first three arguments run over the branches and node_skeleton runs over the nodes, so their
// lengths may differ. Node numbers count from one: a branch with from = 3 starts at the third
// element of node_skeleton, index 2 in C++.
SEXP _vasko_longest_shortest_paths_cpp(SEXP from, SEXP to, SEXP length,
                                       SEXP node_skeleton);
SEXP _vasko_luminance_cpp(SEXP pixels);
// The node table comes first, the branch table second. Both are plain lists to C, so the order is
// not checked here; skeleton_summary_cpp() finds its columns by name and stops with an R error
// when a required one is missing or not numeric.
SEXP _vasko_skeleton_summary_cpp(SEXP nodes, SEXP branches);
SEXP _vasko_medial_axis_cpp(SEXP image);
SEXP _vasko_medial_axis_with_spacing_cpp(SEXP image, SEXP spacing);
SEXP _vasko_nearest_background_cpp(SEXP image, SEXP spacing);
SEXP _vasko_nearest_background_3d_cpp(SEXP image, SEXP spacing);
SEXP _vasko_nearest_background_3d_path_cpp(SEXP image, SEXP spacing, SEXP path);
SEXP _vasko_opta_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_otsu_threshold_cpp(SEXP values);
SEXP _vasko_pixel_values_cpp(SEXP image);
SEXP _vasko_prune_skeleton_3d_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                                   SEXP drop_components, SEXP spacing);
SEXP _vasko_mask_ones_cpp(SEXP x);
// C linkage allows no overloads, so the variant with a spacing needs a name of its own: this one
// takes 4 arguments and the next takes 5, with the spacing added at the end.
SEXP _vasko_prune_skeleton_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                               SEXP drop_components);
SEXP _vasko_prune_skeleton_spacing_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                                       SEXP drop_components, SEXP spacing);
SEXP _vasko_remove_small_objects_cpp(SEXP image, SEXP min_size, SEXP connectivity);
SEXP _vasko_remove_small_objects_3d_cpp(SEXP image, SEXP min_size, SEXP connectivity, SEXP check_values);
// One routine serves matrices and volumes, since visit_skeleton() picks the element type and reads
// a matrix as a volume of one slice. For a matrix no two pixels fall on the same place, so the
// result is simply its classes; for a volume the highest ranked class along the slices wins.
SEXP _vasko_skeleton_class_projection_cpp(SEXP image);
SEXP _vasko_skeleton_classes_3d_cpp(SEXP image);
SEXP _vasko_skeleton_classes_cpp(SEXP image);
SEXP _vasko_skeleton_thinness_cpp(SEXP image);
// Here classes is a fourth argument, whereas the matrix routines below choose between variants by
// name, with 2 or 3 arguments.
SEXP _vasko_skeleton_graph_3d_cpp(SEXP image, SEXP distance, SEXP spacing, SEXP classes);
SEXP _vasko_skeleton_graph_cpp(SEXP image, SEXP distance);
SEXP _vasko_skeleton_graph_spacing_cpp(SEXP image, SEXP distance, SEXP spacing);
SEXP _vasko_skeleton_graph_classes_cpp(SEXP image, SEXP distance, SEXP spacing);
SEXP _vasko_thin_image_cpp(SEXP image, SEXP method, SEXP max_iter, SEXP border,
                           SEXP zero_one_only);
// In C++ an empty parameter list means no arguments at all, which matches the count of 0 in the
// table.
SEXP _vasko_thinning_method_names_cpp();
SEXP _vasko_thinning_path_cpp(SEXP image, SEXP method, SEXP max_iter, SEXP path);
// The border comes last here, after the path, but before zero_one_only in the thin_image routine
// above; arguments are matched by position, so neither order can be copied to the other.
SEXP _vasko_volume_thinning_path_cpp(SEXP image, SEXP method, SEXP max_iter, SEXP path,
                                     SEXP border);
SEXP _vasko_thinning_rule_tables_cpp(SEXP method);
SEXP _vasko_threshold_cpp(SEXP values, SEXP cut, SEXP invert);
// The doubled name is the common prefix _vasko_ followed by the routine's own name,
// vasko_tables_cpp.
SEXP _vasko_vasko_tables_cpp();
SEXP _vasko_zhang_suen_cpp(SEXP image, SEXP max_iter);

// Each entry holds the name that R looks up, the address and the number of arguments. The cast to
// DL_FUNC discards the signature, so the compiler cannot check the number; R compares it with the
// arguments of a .Call() and raises an error when they differ. For example, block_distance has two
// parameters and the entry 2. Entries may stand in any order, but the row of NULLs must stay last,
// because R reads the table until it meets a NULL name.
static const R_CallMethodDef call_routines[] = {
    {"_vasko_block_distance_cpp",            (DL_FUNC)&_vasko_block_distance_cpp,            2},
    {"_vasko_block_levels_cpp",              (DL_FUNC)&_vasko_block_levels_cpp,              3},
    {"_vasko_block_slice_cpp",               (DL_FUNC)&_vasko_block_slice_cpp,               3},
    {"_vasko_volume_projections_cpp",        (DL_FUNC)&_vasko_volume_projections_cpp,        1},
    {"_vasko_block_skeleton_cpp",            (DL_FUNC)&_vasko_block_skeleton_cpp,            6},
    {"_vasko_chamfer_distance_3d_cpp",       (DL_FUNC)&_vasko_chamfer_distance_3d_cpp,       2},
    {"_vasko_checked_access_cpp",            (DL_FUNC)&_vasko_checked_access_cpp,            2},
    {"_vasko_connected_medial_axis_3d_cpp",  (DL_FUNC)&_vasko_connected_medial_axis_3d_cpp,  2},
    {"_vasko_connected_medial_axis_cpp",     (DL_FUNC)&_vasko_connected_medial_axis_cpp,     1},
    {"_vasko_connected_medial_axis_with_spacing_cpp", (DL_FUNC)&_vasko_connected_medial_axis_with_spacing_cpp, 2},
    {"_vasko_distance_map_cpp",              (DL_FUNC)&_vasko_distance_map_cpp,              4},
    {"_vasko_distance_transform_cpp",        (DL_FUNC)&_vasko_distance_transform_cpp,        2},
    {"_vasko_euclidean_distance_cpp",        (DL_FUNC)&_vasko_euclidean_distance_cpp,        2},
    {"_vasko_euclidean_distance_3d_cpp",     (DL_FUNC)&_vasko_euclidean_distance_3d_cpp,     2},
    {"_vasko_euclidean_distance_3d_path_cpp", (DL_FUNC)&_vasko_euclidean_distance_3d_path_cpp, 3},
    {"_vasko_fill_holes_cpp",                (DL_FUNC)&_vasko_fill_holes_cpp,                3},
    {"_vasko_fill_holes_3d_cpp",             (DL_FUNC)&_vasko_fill_holes_3d_cpp,             4},
    {"_vasko_guo_hall_cpp",                  (DL_FUNC)&_vasko_guo_hall_cpp,                  2},
    {"_vasko_hilditch_cpp",                  (DL_FUNC)&_vasko_hilditch_cpp,                  2},
    {"_vasko_holt_cpp",                      (DL_FUNC)&_vasko_holt_cpp,                      2},
    {"_vasko_k3m_cpp",                       (DL_FUNC)&_vasko_k3m_cpp,                       2},
    {"_vasko_label_components_cpp",          (DL_FUNC)&_vasko_label_components_cpp,          3},
    {"_vasko_label_components_3d_cpp",       (DL_FUNC)&_vasko_label_components_3d_cpp,       3},
    {"_vasko_lee_cpp",                       (DL_FUNC)&_vasko_lee_cpp,                       2},
    {"_vasko_local_thickness_cpp",           (DL_FUNC)&_vasko_local_thickness_cpp,           2},
    {"_vasko_local_thickness_3d_cpp",        (DL_FUNC)&_vasko_local_thickness_3d_cpp,        2},
    {"_vasko_local_thickness_3d_lines_cpp",  (DL_FUNC)&_vasko_local_thickness_3d_lines_cpp,  2},
    {"_vasko_local_thickness_unboxed_cpp",   (DL_FUNC)&_vasko_local_thickness_unboxed_cpp,   2},
    {"_vasko_local_threshold_cpp",           (DL_FUNC)&_vasko_local_threshold_cpp,           7},
    {"_vasko_longest_shortest_paths_cpp",    (DL_FUNC)&_vasko_longest_shortest_paths_cpp,    4},
    {"_vasko_luminance_cpp",                 (DL_FUNC)&_vasko_luminance_cpp,                 1},
    {"_vasko_skeleton_summary_cpp",          (DL_FUNC)&_vasko_skeleton_summary_cpp,          2},
    {"_vasko_medial_axis_cpp",               (DL_FUNC)&_vasko_medial_axis_cpp,               1},
    {"_vasko_medial_axis_with_spacing_cpp",  (DL_FUNC)&_vasko_medial_axis_with_spacing_cpp,  2},
    {"_vasko_nearest_background_cpp",        (DL_FUNC)&_vasko_nearest_background_cpp,        2},
    {"_vasko_nearest_background_3d_cpp",     (DL_FUNC)&_vasko_nearest_background_3d_cpp,     2},
    {"_vasko_nearest_background_3d_path_cpp", (DL_FUNC)&_vasko_nearest_background_3d_path_cpp, 3},
    {"_vasko_opta_cpp",                      (DL_FUNC)&_vasko_opta_cpp,                      2},
    {"_vasko_otsu_threshold_cpp",            (DL_FUNC)&_vasko_otsu_threshold_cpp,            1},
    {"_vasko_pixel_values_cpp",              (DL_FUNC)&_vasko_pixel_values_cpp,              1},
    {"_vasko_prune_skeleton_3d_cpp",         (DL_FUNC)&_vasko_prune_skeleton_3d_cpp,         5},
    {"_vasko_mask_ones_cpp",                 (DL_FUNC)&_vasko_mask_ones_cpp,                 1},
    {"_vasko_prune_skeleton_cpp",            (DL_FUNC)&_vasko_prune_skeleton_cpp,            4},
    {"_vasko_prune_skeleton_spacing_cpp",    (DL_FUNC)&_vasko_prune_skeleton_spacing_cpp,    5},
    {"_vasko_remove_small_objects_cpp",      (DL_FUNC)&_vasko_remove_small_objects_cpp,      3},
    {"_vasko_remove_small_objects_3d_cpp",   (DL_FUNC)&_vasko_remove_small_objects_3d_cpp,   4},
    {"_vasko_skeleton_class_projection_cpp", (DL_FUNC)&_vasko_skeleton_class_projection_cpp, 1},
    {"_vasko_skeleton_classes_3d_cpp",       (DL_FUNC)&_vasko_skeleton_classes_3d_cpp,       1},
    {"_vasko_skeleton_classes_cpp",          (DL_FUNC)&_vasko_skeleton_classes_cpp,          1},
    {"_vasko_skeleton_thinness_cpp",         (DL_FUNC)&_vasko_skeleton_thinness_cpp,         1},
    {"_vasko_skeleton_graph_3d_cpp",         (DL_FUNC)&_vasko_skeleton_graph_3d_cpp,         4},
    {"_vasko_skeleton_graph_cpp",            (DL_FUNC)&_vasko_skeleton_graph_cpp,            2},
    {"_vasko_skeleton_graph_spacing_cpp",    (DL_FUNC)&_vasko_skeleton_graph_spacing_cpp,    3},
    {"_vasko_skeleton_graph_classes_cpp",    (DL_FUNC)&_vasko_skeleton_graph_classes_cpp,    3},
    {"_vasko_thin_image_cpp",                (DL_FUNC)&_vasko_thin_image_cpp,                5},
    {"_vasko_thinning_method_names_cpp",     (DL_FUNC)&_vasko_thinning_method_names_cpp,     0},
    {"_vasko_thinning_path_cpp",             (DL_FUNC)&_vasko_thinning_path_cpp,             4},
    {"_vasko_volume_thinning_path_cpp",      (DL_FUNC)&_vasko_volume_thinning_path_cpp,      5},
    {"_vasko_thinning_rule_tables_cpp",      (DL_FUNC)&_vasko_thinning_rule_tables_cpp,      1},
    {"_vasko_threshold_cpp",                 (DL_FUNC)&_vasko_threshold_cpp,                 3},
    {"_vasko_vasko_tables_cpp",              (DL_FUNC)&_vasko_vasko_tables_cpp,              0},
    {"_vasko_zhang_suen_cpp",                (DL_FUNC)&_vasko_zhang_suen_cpp,                2},
    {NULL, NULL, 0}};

// R calls this function when it loads the shared library and finds it by name: R_init_ followed by
// the library's name. It must therefore keep C linkage and be renamed along with the package.
void R_init_vasko(DllInfo* dll) {
  // The four tables are, in order, for .C(), .Call(), .Fortran() and .External(). Only the second
  // is given, so the routines are registered for .Call() alone.
  R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
  // With FALSE, R does not fall back to searching the library's exported symbols, so a routine
  // that is declared and defined but has no row in call_routines is not found from R.
  R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
