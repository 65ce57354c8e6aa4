// New matrices whose every element the caller writes before anything reads
// it, so they are not zero-filled first.
//
// A fresh large vector costs a page fault per 4 KB page on its first write,
// which for a 2048 x 2048 double result is more time than a fast transform
// itself, so each is advised to use huge pages (image/huge_pages.h) before
// that first write.
#ifndef VASKO_IMAGE_FRESH_MATRIX_H
#define VASKO_IMAGE_FRESH_MATRIX_H

#include <cstddef>
#include <cstdint>

#include "image/huge_pages.h"
#include "image/image_matrix.h"

namespace vasko {

// An nrow x ncol matrix of R type RTYPE with only a "dim" attribute and
// unspecified elements.
template <int RTYPE>
Rcpp::Matrix<RTYPE> fresh_matrix(int nrow, int ncol) {
  Rcpp::Matrix<RTYPE> matrix(Rf_allocMatrix(RTYPE, nrow, ncol));
  advise_huge_pages(matrix.begin(),
                    static_cast<std::size_t>(Rf_xlength(matrix)) * sizeof(*matrix.begin()));
  return matrix;
}

// The same for a plain vector of n elements, for scratch space that R
// releases when the call ends, also when an exception unwinds it.
template <int RTYPE>
Rcpp::Vector<RTYPE> fresh_vector(R_xlen_t n) {
  Rcpp::Vector<RTYPE> vector(Rf_allocVector(RTYPE, n));
  advise_huge_pages(vector.begin(), static_cast<std::size_t>(n) * sizeof(*vector.begin()));
  return vector;
}

// A fresh vector for a result as large as a volume's, its memory already
// faulted in, with huge pages while they come quickly: see
// populate_with_quick_pages().
template <int RTYPE>
Rcpp::Vector<RTYPE> fresh_populated_vector(R_xlen_t n) {
  Rcpp::Vector<RTYPE> vector(Rf_allocVector(RTYPE, n));
  populate_with_quick_pages(vector.begin(), static_cast<std::size_t>(n) * sizeof(*vector.begin()));
  return vector;
}

}  // namespace vasko

#endif  // VASKO_IMAGE_FRESH_MATRIX_H
