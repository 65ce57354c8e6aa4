// One pass over an image's values, without coercing or copying it: what the
// R side needs to decide whether a matrix is already a 0/1 image, a 0/255
// mask, or something that must be binarised first. Read-only pointers: a
// writable one would make R copy a vector shared through a wrapper, such
// as a volume with its attributes changed.
#include "binding/routines.h"
#include "image/pixel_values.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct ValueSummary {
  double missing = 0;      // NA, or NaN for doubles
  bool zero_one = true;    // every other value is 0 or 1
  bool zero_255 = true;    // every other value is 0 or 255
  double lowest = R_PosInf;
  double highest = R_NegInf;

  void add(double value) {
    if (value != 0 && value != 1) zero_one = false;
    if (value != 0 && value != 255) zero_255 = false;
    if (value < lowest) lowest = value;
    if (value > highest) highest = value;
  }
};

// The bitwise or and and of all values, without branches. The or is at
// most 1 exactly when every value is 0 or 1 (NA, INT_MIN, sets the sign
// bit); the values then run from the and to the or.
void or_and_of(const int* value, R_xlen_t size, unsigned& any_bits, unsigned& all_bits) {
  any_bits = 0;
  all_bits = ~0u;
  R_xlen_t k = 0;
#if defined(__SSE2__)
  __m128i any_a = _mm_setzero_si128(), any_b = any_a;
  __m128i all_a = _mm_set1_epi32(-1), all_b = all_a;
  for (; k + 8 <= size; k += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + k + 4));
    any_a = _mm_or_si128(any_a, a);
    any_b = _mm_or_si128(any_b, b);
    all_a = _mm_and_si128(all_a, a);
    all_b = _mm_and_si128(all_b, b);
  }
  alignas(16) unsigned any_lanes[4], all_lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(any_lanes), _mm_or_si128(any_a, any_b));
  _mm_store_si128(reinterpret_cast<__m128i*>(all_lanes), _mm_and_si128(all_a, all_b));
  for (int j = 0; j < 4; ++j) {
    any_bits |= any_lanes[j];
    all_bits &= all_lanes[j];
  }
#endif
  for (; k < size; ++k) {
    any_bits |= static_cast<unsigned>(value[k]);
    all_bits &= static_cast<unsigned>(value[k]);
  }
}

}  // namespace

Rcpp::NumericVector pixel_values_cpp(SEXP image) {
  // Raw volumes (one byte a voxel) are read as they are: they hold no NA.
  if (TYPEOF(image) != RAWSXP) vasko::check_value_type(image);
  ValueSummary summary;
  const R_xlen_t size = Rf_xlength(image);
  switch (TYPEOF(image)) {
    case RAWSXP: {
      const Rbyte* value = static_cast<const Rbyte*>(DATAPTR_RO(image));
      bool seen[256] = {false};
      for (R_xlen_t k = 0; k < size; ++k) seen[value[k]] = true;
      for (int v = 0; v < 256; ++v) {
        if (seen[v]) summary.add(v);
      }
      break;
    }
    case LGLSXP:
    case INTSXP: {
      // A logical vector stores its values as int, NA as INT_MIN.
      const int* value = static_cast<const int*>(DATAPTR_RO(image));
      unsigned any_bits = 0, all_bits = 0;
      or_and_of(value, size, any_bits, all_bits);
      if (size > 0 && any_bits <= 1u) {
        // A 0/1 image, the usual input, in one branch-free read.
        summary.lowest = all_bits;
        summary.highest = any_bits;
        summary.zero_255 = false;
        break;
      }
      for (R_xlen_t k = 0; k < size; ++k) {
        if (value[k] == NA_INTEGER) {
          summary.missing += 1;
        } else {
          summary.add(value[k]);
        }
      }
      break;
    }
    default: {
      const double* value = static_cast<const double*>(DATAPTR_RO(image));
      for (R_xlen_t k = 0; k < size; ++k) {
        if (std::isnan(value[k])) {
          summary.missing += 1;
        } else {
          summary.add(value[k]);
        }
      }
    }
  }
  bool any_value = summary.lowest <= summary.highest;
  return Rcpp::NumericVector::create(
      Rcpp::Named("missing") = summary.missing,
      Rcpp::Named("zero_one") = summary.zero_one,
      Rcpp::Named("zero_255") = summary.zero_255 && summary.highest == 255,
      Rcpp::Named("lowest") = any_value ? summary.lowest : NA_REAL,
      Rcpp::Named("highest") = any_value ? summary.highest : NA_REAL);
}
