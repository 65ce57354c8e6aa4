// One pass over an image's values, without coercing or copying it: what the
// R side needs to decide whether a matrix is already a 0/1 image, a 0/255
// mask, or something that must be binarised first.
#include "binding/routines.h"
#include "image/pixel_values.h"

#include <cmath>
#include <limits>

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

}  // namespace

Rcpp::NumericVector pixel_values_cpp(SEXP image) {
  vasko::check_value_type(image);
  ValueSummary summary;
  const R_xlen_t size = Rf_xlength(image);
  switch (TYPEOF(image)) {
    case LGLSXP:
    case INTSXP: {
      // A logical vector stores its values as int, NA as INT_MIN.
      const int* value = TYPEOF(image) == LGLSXP ? LOGICAL(image) : INTEGER(image);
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
      const double* value = REAL(image);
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
