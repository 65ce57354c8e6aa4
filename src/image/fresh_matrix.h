// New matrices whose every element the caller writes before anything reads
// it, so they are not zero-filled first.
//
// A fresh large vector costs a page fault per 4 KB page on its first write,
// which for a 2048 x 2048 double result is more time than a fast transform
// itself. On Linux the aligned interior of a large vector is advised to use
// transparent huge pages before that first write, as numpy does for its
// arrays; elsewhere, or where the kernel declines, nothing changes.
#ifndef VASKO_IMAGE_FRESH_MATRIX_H
#define VASKO_IMAGE_FRESH_MATRIX_H

#include <cstddef>
#include <cstdint>

#include "image/image_matrix.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vasko {

inline void advise_huge_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge_page = std::uintptr_t(1) << 21;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t last = (start + bytes) & ~(huge_page - 1);
  // Advice only: a refusal leaves ordinary pages, which work the same.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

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

}  // namespace vasko

#endif  // VASKO_IMAGE_FRESH_MATRIX_H
