// A distance map reduced to one value per factor x factor block, the
// largest of its pixels (Inf above every finite distance; NA only where the
// whole block is NA), read once together with what the colour scale needs:
// the largest finite distance and the number of negative values.
#include "binding/routines.h"
#include "display/blocks.h"

Rcpp::List block_distance_cpp(SEXP distance, int factor) {
  vasko::checked_block_factor(factor);
  int nrow = 0, ncol = 0;
  vasko::matrix_size(distance, nrow, ncol);
  DistanceMatrix reduced(vasko::block_count(nrow, factor), vasko::block_count(ncol, factor));
  std::fill(reduced.begin(), reduced.end(), NA_REAL);
  vasko::ValueRange range;
  vasko::visit_values(distance, [&](auto values) {
    vasko::block_maxima(values, nrow, ncol, factor, reduced.begin(), range);
  });
  return Rcpp::List::create(Rcpp::Named("distance") = reduced, Rcpp::Named("top") = range.top,
                            Rcpp::Named("negative") = range.negative);
}
