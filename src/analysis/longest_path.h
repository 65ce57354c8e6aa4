// The longest shortest path of every skeleton of a graph given as branch
// ends, branch lengths and each node's skeleton number (1, 2, ...).
#ifndef VASKO_ANALYSIS_LONGEST_PATH_H
#define VASKO_ANALYSIS_LONGEST_PATH_H

#include <Rcpp.h>

namespace vasko {

// Per skeleton: `length`, and `from` and `to`, the 1-based numbers of the
// nodes at its ends, the lower first. A skeleton of one node has length 0
// at that node; a skeleton number that no node has gives NA.
Rcpp::List longest_shortest_paths(const Rcpp::NumericVector& from, const Rcpp::NumericVector& to,
                                  const Rcpp::NumericVector& length,
                                  const Rcpp::NumericVector& node_skeleton);

}  // namespace vasko

#endif  // VASKO_ANALYSIS_LONGEST_PATH_H
