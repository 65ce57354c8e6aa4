// skeleton_summary()'s table, one row per skeleton, finished here from the
// graph's node and branch tables: counts by node type, pixels, the branch
// lengths and the longest shortest paths, so that the R side only wraps.
#include "analysis/longest_path.h"
#include "analysis/skeleton_graph.h"

#include "binding/routines.h"

#include <cfloat>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The code of a node type name (1, 2, ... as in node_type_names), 0 for
// any other value.
int node_type_code(SEXP name) {
  if (name == NA_STRING) return 0;
  const char* text = CHAR(name);
  int code = 0;
  for (const char* known : vasko::node_type_names) {
    ++code;
    if (std::strcmp(text, known) == 0) return code;
  }
  return 0;
}

// Every node's type code, from a factor or a character column; a column of
// anything else matches no type.
std::vector<int> node_type_codes(SEXP type) {
  const R_xlen_t n = Rf_xlength(type);
  std::vector<int> codes(n, 0);
  if (TYPEOF(type) == STRSXP) {
    for (R_xlen_t i = 0; i < n; ++i) codes[i] = node_type_code(STRING_ELT(type, i));
  } else if (Rf_isFactor(type)) {
    SEXP levels = Rf_getAttrib(type, R_LevelsSymbol);
    std::vector<int> by_level(Rf_xlength(levels));
    for (R_xlen_t k = 0; k < Rf_xlength(levels); ++k) {
      by_level[k] = node_type_code(STRING_ELT(levels, k));
    }
    const int* level = INTEGER(type);
    for (R_xlen_t i = 0; i < n; ++i) {
      const bool known = level[i] != NA_INTEGER && level[i] >= 1 &&
                         level[i] <= static_cast<int>(by_level.size());
      codes[i] = known ? by_level[level[i] - 1] : 0;
    }
  }
  return codes;
}

// The column `name` of a list, or R_NilValue.
SEXP column_of(SEXP table, const char* name) {
  SEXP names = Rf_getAttrib(table, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP) return R_NilValue;
  for (R_xlen_t k = 0; k < Rf_xlength(names); ++k) {
    if (STRING_ELT(names, k) != NA_STRING && std::strcmp(CHAR(STRING_ELT(names, k)), name) == 0) {
      return VECTOR_ELT(table, k);
    }
  }
  return R_NilValue;
}

// Whether `table` is a list holding each of `columns` as numbers (a
// factor's codes are no numbers here), as the graph's tables do.
bool has_number_columns(SEXP table, std::initializer_list<const char*> columns) {
  if (TYPEOF(table) != VECSXP) return false;
  for (const char* name : columns) {
    SEXP column = column_of(table, name);
    const bool number = TYPEOF(column) == INTSXP || TYPEOF(column) == REALSXP ||
                        TYPEOF(column) == LGLSXP;
    if (!number || Rf_isFactor(column)) return false;
  }
  return true;
}

Rcpp::NumericVector number_column(SEXP table, const char* name) {
  return Rcpp::as<Rcpp::NumericVector>(column_of(table, name));
}

}  // namespace

Rcpp::List skeleton_summary_cpp(SEXP nodes, SEXP branches) {
  if (!has_number_columns(nodes, {"skeleton", "pixels", "degree"}) ||
      column_of(nodes, "type") == R_NilValue) {
    Rcpp::stop("The node table must be a list with the numeric columns skeleton, pixels and "
               "degree, and type.");
  }
  if (!has_number_columns(branches, {"from", "to", "length", "pixels", "from_row", "from_col",
                                     "to_row", "to_col"})) {
    Rcpp::stop("The branch table must be a list with the numeric columns from, to, length, "
               "pixels, from_row, from_col, to_row and to_col.");
  }
  const Rcpp::NumericVector node_skeleton = number_column(nodes, "skeleton");
  const Rcpp::NumericVector node_pixels = number_column(nodes, "pixels");
  const Rcpp::NumericVector node_degree = number_column(nodes, "degree");
  const std::vector<int> type = node_type_codes(column_of(nodes, "type"));
  const Rcpp::NumericVector from = number_column(branches, "from");
  const Rcpp::NumericVector to = number_column(branches, "to");
  const Rcpp::NumericVector length = number_column(branches, "length");
  const Rcpp::NumericVector branch_pixels = number_column(branches, "pixels");
  const Rcpp::NumericVector from_row = number_column(branches, "from_row");
  const Rcpp::NumericVector from_col = number_column(branches, "from_col");
  const Rcpp::NumericVector to_row = number_column(branches, "to_row");
  const Rcpp::NumericVector to_col = number_column(branches, "to_col");
  // A volume's branches end on slices too; a matrix's lie in one.
  const bool volume = has_number_columns(branches, {"from_slice", "to_slice"});
  const Rcpp::NumericVector from_slice =
      volume ? number_column(branches, "from_slice") : Rcpp::NumericVector(from.size());
  const Rcpp::NumericVector to_slice =
      volume ? number_column(branches, "to_slice") : Rcpp::NumericVector(from.size());

  // Checks the node numbers and lengths before they index anything.
  Rcpp::List paths = vasko::longest_shortest_paths(from, to, length, node_skeleton);
  const R_xlen_t skeletons = Rf_xlength(paths["length"]);
  Rcpp::NumericVector number(skeletons), count(skeletons), end_points(skeletons);
  Rcpp::NumericVector junctions(skeletons), triple_points(skeletons);
  Rcpp::NumericVector quadruple_points(skeletons), isolated_points(skeletons);
  Rcpp::NumericVector pixels(skeletons), longest(skeletons, NA_REAL);
  Rcpp::NumericVector total_length(skeletons), mean_length(skeletons);
  std::vector<double> inner_pixels(skeletons, 0.0);
  for (R_xlen_t k = 0; k < skeletons; ++k) number[k] = static_cast<double>(k + 1);
  const R_xlen_t nodes_given = node_skeleton.size();
  if (node_pixels.size() != nodes_given || node_degree.size() != nodes_given ||
      static_cast<R_xlen_t>(type.size()) != nodes_given) {
    Rcpp::stop("The node table's columns must have the same length.");
  }
  const R_xlen_t branches_given = from.size();
  for (const Rcpp::NumericVector* column :
       {&branch_pixels, &from_row, &from_col, &to_row, &to_col, &from_slice, &to_slice}) {
    if (column->size() != branches_given) {
      Rcpp::stop("The branch table's columns must have the same length.");
    }
  }
  for (R_xlen_t i = 0; i < nodes_given; ++i) {
    const R_xlen_t k = static_cast<R_xlen_t>(node_skeleton[i]) - 1;
    pixels[k] += node_pixels[i];
    if (type[i] == vasko::kEndNode) ++end_points[k];
    if (type[i] == vasko::kIsolatedNode) ++isolated_points[k];
    if (type[i] != vasko::kJunctionNode) continue;
    ++junctions[k];
    if (node_degree[i] == 3) ++triple_points[k];
    if (node_degree[i] == 4) ++quadruple_points[k];
  }
  // R's sum(): a long double accumulator in the order of the branches.
  std::vector<long double> total(skeletons, 0.0L);
  for (R_xlen_t b = 0; b < from.size(); ++b) {
    const R_xlen_t k = static_cast<R_xlen_t>(node_skeleton[static_cast<R_xlen_t>(from[b]) - 1]) - 1;
    total[k] += length[b];
    count[k] += 1;
    if (R_IsNA(longest[k]) || length[b] > longest[k]) longest[k] = length[b];
    // A branch's inner pixels: all but its end node pixels, one for a loop
    // that comes back to the pixel it left.
    const bool closed = from_row[b] == to_row[b] && from_col[b] == to_col[b] &&
                        from_slice[b] == to_slice[b];
    inner_pixels[k] += branch_pixels[b] - (closed ? 1 : 2);
  }
  for (R_xlen_t k = 0; k < skeletons; ++k) {
    const long double s = total[k];
    total_length[k] = s > DBL_MAX ? R_PosInf : static_cast<double>(s);
    mean_length[k] = count[k] > 0 ? total_length[k] / count[k] : NA_REAL;
    pixels[k] += inner_pixels[k];
  }
  return Rcpp::List::create(
      Rcpp::Named("skeleton") = number, Rcpp::Named("branches") = count,
      Rcpp::Named("end_points") = end_points, Rcpp::Named("junctions") = junctions,
      Rcpp::Named("triple_points") = triple_points,
      Rcpp::Named("quadruple_points") = quadruple_points,
      Rcpp::Named("isolated_points") = isolated_points, Rcpp::Named("pixels") = pixels,
      Rcpp::Named("total_length") = total_length,
      Rcpp::Named("mean_branch_length") = mean_length,
      Rcpp::Named("max_branch_length") = longest,
      Rcpp::Named("longest_path") = paths["length"],
      Rcpp::Named("longest_path_from") = paths["from"],
      Rcpp::Named("longest_path_to") = paths["to"]);
}
