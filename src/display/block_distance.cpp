// A distance map reduced to one value per factor x factor block, the
// largest of its pixels (Inf above every finite distance; NA only where the
// whole block is NA), read once together with what the colour scale needs:
// the largest finite distance and the number of negative values.
#include "binding/routines.h"
#include "display/blocks.h"

#include <cmath>

namespace {

inline double as_distance(int value) { return value == NA_INTEGER ? R_NaN : value; }
inline double as_distance(double value) { return value; }

}  // namespace

Rcpp::List block_distance_cpp(SEXP distance, int factor) {
  vasko::checked_block_factor(factor);
  int nrow = 0, ncol = 0;
  vasko::matrix_size(distance, nrow, ncol);
  const int row_blocks = vasko::block_count(nrow, factor);
  DistanceMatrix reduced(row_blocks, vasko::block_count(ncol, factor));
  std::fill(reduced.begin(), reduced.end(), NA_REAL);
  double* out = reduced.begin();
  double top = R_NegInf;
  double negative = 0;
  vasko::visit_values(distance, [&](auto values) {
    for (int c = 0; c < ncol; ++c) {
      const auto* column = values + static_cast<R_xlen_t>(c) * nrow;
      double* blocks = out + static_cast<R_xlen_t>(c / factor) * row_blocks;
      for (int b = 0; b < row_blocks; ++b) {
        const R_xlen_t first = static_cast<R_xlen_t>(b) * factor;
        const R_xlen_t end = std::min<R_xlen_t>(nrow, first + factor);
        double most = blocks[b];
        for (R_xlen_t r = first; r < end; ++r) {
          const double value = as_distance(column[r]);
          if (std::isnan(value)) continue;
          if (value < 0) ++negative;
          if (value > top && std::isfinite(value)) top = value;
          if (std::isnan(most) || value > most) most = value;
        }
        blocks[b] = most;
      }
    }
  });
  return Rcpp::List::create(Rcpp::Named("distance") = reduced, Rcpp::Named("top") = top,
                            Rcpp::Named("negative") = negative);
}
