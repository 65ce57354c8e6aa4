// Reducing a large image to a picture of at most the device's size: every
// output pixel stands for a factor x factor block of the image (the last
// blocks of a side may be smaller), and is computed in one read of the
// image, so that no full-size colour or double temporary is ever made.
#ifndef VASKO_DISPLAY_BLOCKS_H
#define VASKO_DISPLAY_BLOCKS_H

#include <Rcpp.h>

#include <algorithm>
#include <cmath>

#include "image/pixel_values.h"

namespace vasko {

// The number of blocks along a side of `length` pixels.
inline int block_count(int length, int factor) {
  return length == 0 ? 0 : static_cast<int>((static_cast<R_xlen_t>(length) - 1) / factor + 1);
}

inline int checked_block_factor(int factor) {
  if (factor < 1 || factor == NA_INTEGER) Rcpp::stop("The block factor must be a positive integer.");
  return factor;
}

// The matrix's rows and columns, or an error when `x` is not a matrix.
inline void matrix_size(SEXP x, int& nrow, int& ncol) {
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  if (TYPEOF(dim) != INTSXP || Rf_length(dim) != 2) Rcpp::stop("Expecting a matrix.");
  nrow = INTEGER(dim)[0];
  ncol = INTEGER(dim)[1];
}

// Calls visit(pointer to the values) with the values of a logical, integer,
// double or raw vector as R stores them (raw: volumes of one byte a voxel).
// Read-only access: a writable pointer into a vector that R holds through a
// wrapper (as attribute changes make them) would first copy the whole
// vector.
template <typename Visit>
void visit_values(SEXP x, Visit visit) {
  if (TYPEOF(x) != RAWSXP) check_value_type(x);
  switch (TYPEOF(x)) {
    case LGLSXP: visit(LOGICAL_RO(x)); break;
    case INTSXP: visit(INTEGER_RO(x)); break;
    case RAWSXP: {
      // R 4.2's RAW_RO() copies a raw vector held through a wrapper;
      // RAW_OR_NULL() reads through it where it can.
      const Rbyte* values = RAW_OR_NULL(x);
      visit(values != nullptr ? values : static_cast<const Rbyte*>(RAW_RO(x)));
      break;
    }
    default: visit(REAL_RO(x)); break;
  }
}

// A value as a distance: NA (R's integer minimum) is NaN, so that every
// comparison skips it.
inline double as_distance(int value) { return value == NA_INTEGER ? R_NaN : value; }
inline double as_distance(double value) { return value; }
inline double as_distance(Rbyte value) { return value; }

// What one read of a distance map finds besides its picture: the largest
// finite value (-Inf if none) and the number of negative values.
struct ValueRange {
  double top = R_NegInf;
  double negative = 0;
  void add(double value) {
    if (value < 0) ++negative;
    if (value > top && std::isfinite(value)) top = value;
  }
};

// Each factor x factor block of the nrow x ncol plane `x` (column-major)
// reduced to its largest value into `out` (row_blocks x col_blocks, filled
// with NA first): Inf is above every finite value, NA is skipped, so a block
// stays NA only where all its values are.
template <typename T>
void block_maxima(const T* x, int nrow, int ncol, int factor, double* out, ValueRange& range) {
  const int row_blocks = block_count(nrow, factor);
  for (int c = 0; c < ncol; ++c) {
    const T* column = x + static_cast<R_xlen_t>(c) * nrow;
    double* blocks = out + static_cast<R_xlen_t>(c / factor) * row_blocks;
    for (int b = 0; b < row_blocks; ++b) {
      const R_xlen_t first = static_cast<R_xlen_t>(b) * factor;
      const R_xlen_t end = std::min<R_xlen_t>(nrow, first + factor);
      double most = blocks[b];
      for (R_xlen_t r = first; r < end; ++r) {
        const double value = as_distance(column[r]);
        if (std::isnan(value)) continue;
        range.add(value);
        if (std::isnan(most) || value > most) most = value;
      }
      blocks[b] = most;
    }
  }
}

// Raises out[block] to `level` for every block holding a non-zero value:
// NA, as R's integer minimum or as NaN, is non-zero too.
template <typename T>
void mark_nonzero_blocks(const T* x, int nrow, int ncol, int factor, int level, int* out) {
  const int row_blocks = block_count(nrow, factor);
  for (int c = 0; c < ncol; ++c) {
    const T* column = x + static_cast<R_xlen_t>(c) * nrow;
    int* blocks = out + static_cast<R_xlen_t>(c / factor) * row_blocks;
    for (int b = 0; b < row_blocks; ++b) {
      const R_xlen_t first = static_cast<R_xlen_t>(b) * factor;
      const R_xlen_t end = std::min<R_xlen_t>(nrow, first + factor);
      bool any = false;
      for (R_xlen_t r = first; r < end; ++r) any |= column[r] != 0;
      if (any && blocks[b] < level) blocks[b] = level;
    }
  }
}

}  // namespace vasko

#endif  // VASKO_DISPLAY_BLOCKS_H
