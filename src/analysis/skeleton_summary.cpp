// The branch columns of skeleton_summary() by skeleton, in one pass over the
// branches next to the longest paths, so that the R side needs no loop over
// skeletons.
#include "analysis/longest_path.h"

#include "binding/routines.h"

#include <cfloat>
#include <vector>

Rcpp::List skeleton_summary_cpp(Rcpp::NumericVector from, Rcpp::NumericVector to,
                                Rcpp::NumericVector length,
                                Rcpp::NumericVector node_skeleton) {
  // Checks the node numbers and lengths before they index anything.
  Rcpp::List out = vasko::longest_shortest_paths(from, to, length, node_skeleton);
  const R_xlen_t skeletons = Rf_xlength(out["length"]);
  // R's sum(): a long double accumulator in the order of the branches.
  std::vector<long double> total(skeletons, 0.0L);
  Rcpp::NumericVector count(skeletons), longest(skeletons, NA_REAL);
  for (R_xlen_t b = 0; b < from.size(); ++b) {
    const R_xlen_t k = static_cast<R_xlen_t>(node_skeleton[static_cast<R_xlen_t>(from[b]) - 1]) - 1;
    total[k] += length[b];
    count[k] += 1;
    if (R_IsNA(longest[k]) || length[b] > longest[k]) longest[k] = length[b];
  }
  Rcpp::NumericVector total_length(skeletons);
  for (R_xlen_t k = 0; k < skeletons; ++k) {
    const long double s = total[k];
    total_length[k] = s > DBL_MAX ? R_PosInf : static_cast<double>(s);
  }
  out["branches"] = count;
  out["total_length"] = total_length;
  out["max_branch_length"] = longest;
  return out;
}
