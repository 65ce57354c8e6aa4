// Image-matrix conventions shared by every algorithm.
//
// An image is an R integer matrix, stored column by column: element (r, c),
// both counted from 0, lies at offset c * nrow + r. By the callers'
// convention 1 is foreground and 0 background; no other value is rejected
// (each algorithm says how it treats them), and R's integer NA is simply the
// value -2147483648. North is the smaller row index, as R prints a matrix.
//
// Neighbourhood naming for the pixel P1 at (r, c):
//
//        c-1   c    c+1
//   r-1  P9    P2   P3          P2 north, then clockwise:
//   r    P8    P1   P4          P3 north-east, P4 east, P5 south-east,
//   r+1  P7    P6   P5          P6 south, P7 south-west, P8 west, P9 north-west
//
// The cyclic sequence of the neighbours is P2, P3, ..., P9, P2. A pixel is
// interior when 1 <= r <= nrow - 2 and 1 <= c <= ncol - 2; all eight of its
// neighbours then lie inside the matrix.
//
// Pixel counts and offsets are R_xlen_t: R allows matrices of 2^31 pixels
// and more, where an int count would overflow.
#ifndef VASKO_IMAGE_IMAGE_MATRIX_H
#define VASKO_IMAGE_IMAGE_MATRIX_H

#include <Rcpp.h>

#include <algorithm>
#include <cstddef>

using ImageMatrix = Rcpp::IntegerMatrix;
using DistanceMatrix = Rcpp::NumericMatrix;

namespace vasko {

// Raised once per access at an offset not below the element count.
inline void warn_subscript_out_of_bounds(R_xlen_t index, R_xlen_t size) {
  Rcpp::warning("subscript out of bounds (index %s >= vector size %s)", index,
                size);
}

// Bounds-checked element access to a matrix, on the data pointer and element
// count cached when the view is made. The check does not depend on the Rcpp
// version. Out of range, a read yields 0 and a write is dropped, so nothing
// outside the matrix is ever touched; only offsets at or past the end warn.
// The view does not protect the matrix: the handle it was made from must
// outlive it.
template <int RTYPE>
class CheckedMatrix {
 public:
  using value_type = typename Rcpp::traits::storage_type<RTYPE>::type;

  explicit CheckedMatrix(Rcpp::Matrix<RTYPE>& matrix)
      : data_(matrix.begin()),
        size_(Rf_xlength(matrix)),
        nrow_(matrix.nrow()),
        ncol_(matrix.ncol()) {}

  int nrow() const { return nrow_; }
  int ncol() const { return ncol_; }
  R_xlen_t size() const { return size_; }

  R_xlen_t offset(int r, int c) const {
    return static_cast<R_xlen_t>(c) * nrow_ + r;
  }

  value_type get(R_xlen_t k) const {
    if (in_range(k)) return data_[k];
    report_out_of_range(k);
    return value_type();
  }
  value_type get(int r, int c) const { return get(offset(r, c)); }

  void set(R_xlen_t k, value_type value) {
    if (in_range(k)) {
      data_[k] = value;
    } else {
      report_out_of_range(k);
    }
  }
  void set(int r, int c, value_type value) { set(offset(r, c), value); }

  void fill(value_type value) { std::fill(data_, data_ + size_, value); }

 private:
  // One unsigned comparison rejects both negative offsets and the end.
  bool in_range(R_xlen_t k) const {
    return static_cast<std::size_t>(k) < static_cast<std::size_t>(size_);
  }
  void report_out_of_range(R_xlen_t k) const {
    if (k >= size_) warn_subscript_out_of_bounds(k, size_);
  }

  value_type* data_;
  R_xlen_t size_;
  int nrow_;
  int ncol_;
};

using CheckedImage = CheckedMatrix<INTSXP>;
using CheckedDistance = CheckedMatrix<REALSXP>;

// A zero-filled nrow x ncol integer matrix with only a "dim" attribute: the
// deletion or border marks of a thinning call, or a skeleton.
inline ImageMatrix marker_matrix(int nrow, int ncol) {
  return ImageMatrix(nrow, ncol);
}

// The same for doubles.
inline DistanceMatrix zero_distance_matrix(int nrow, int ncol) {
  return DistanceMatrix(nrow, ncol);
}

}  // namespace vasko

#endif  // VASKO_IMAGE_IMAGE_MATRIX_H
