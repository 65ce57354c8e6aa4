// The routine table and the initialisation entry point. R reaches the
// library only through these registered names.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

extern "C" {

SEXP _vasko_distance_transform_cpp(SEXP image, SEXP metric);
SEXP _vasko_euclidean_distance_cpp(SEXP image, SEXP spacing);
SEXP _vasko_guo_hall_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_hilditch_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_holt_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_k3m_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_lee_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_local_thickness_cpp(SEXP image, SEXP spacing);
SEXP _vasko_medial_axis_cpp(SEXP image);
SEXP _vasko_medial_axis_with_spacing_cpp(SEXP image, SEXP spacing);
SEXP _vasko_nearest_background_cpp(SEXP image, SEXP spacing);
SEXP _vasko_opta_cpp(SEXP image, SEXP max_iter);
SEXP _vasko_prune_skeleton_cpp(SEXP image, SEXP min_length, SEXP max_iter,
                               SEXP drop_components);
SEXP _vasko_skeleton_classes_cpp(SEXP image);
SEXP _vasko_skeleton_graph_cpp(SEXP image, SEXP distance);
SEXP _vasko_zhang_suen_cpp(SEXP image, SEXP max_iter);

static const R_CallMethodDef call_routines[] = {
    {"_vasko_distance_transform_cpp", (DL_FUNC)&_vasko_distance_transform_cpp, 2},
    {"_vasko_euclidean_distance_cpp", (DL_FUNC)&_vasko_euclidean_distance_cpp, 2},
    {"_vasko_guo_hall_cpp",           (DL_FUNC)&_vasko_guo_hall_cpp,           2},
    {"_vasko_hilditch_cpp",           (DL_FUNC)&_vasko_hilditch_cpp,           2},
    {"_vasko_holt_cpp",               (DL_FUNC)&_vasko_holt_cpp,               2},
    {"_vasko_k3m_cpp",                (DL_FUNC)&_vasko_k3m_cpp,                2},
    {"_vasko_lee_cpp",                (DL_FUNC)&_vasko_lee_cpp,                2},
    {"_vasko_local_thickness_cpp",    (DL_FUNC)&_vasko_local_thickness_cpp,    2},
    {"_vasko_medial_axis_cpp",        (DL_FUNC)&_vasko_medial_axis_cpp,        1},
    {"_vasko_medial_axis_with_spacing_cpp", (DL_FUNC)&_vasko_medial_axis_with_spacing_cpp, 2},
    {"_vasko_nearest_background_cpp", (DL_FUNC)&_vasko_nearest_background_cpp, 2},
    {"_vasko_opta_cpp",               (DL_FUNC)&_vasko_opta_cpp,               2},
    {"_vasko_prune_skeleton_cpp",     (DL_FUNC)&_vasko_prune_skeleton_cpp,     4},
    {"_vasko_skeleton_classes_cpp",   (DL_FUNC)&_vasko_skeleton_classes_cpp,   1},
    {"_vasko_skeleton_graph_cpp",     (DL_FUNC)&_vasko_skeleton_graph_cpp,     2},
    {"_vasko_zhang_suen_cpp",         (DL_FUNC)&_vasko_zhang_suen_cpp,         2},
    {NULL, NULL, 0}};

void R_init_vasko(DllInfo* dll) {
  R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
