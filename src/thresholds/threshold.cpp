// A global threshold straight from the values to the 0/1 result: one
// integer matrix (or volume) is allocated and nothing else, so binarising a decoded
// photo costs 4 bytes per pixel on top of the photo itself.
#include "binding/routines.h"
#include "image/pixel_values.h"

namespace {

// NaN compares false either way, so a missing value gives 0 whichever side
// is foreground; an integer NA is made to do the same.
void threshold_into(const int* value, R_xlen_t size, double cut, bool invert,
                    int* out) {
  for (R_xlen_t k = 0; k < size; ++k) {
    out[k] = value[k] != NA_INTEGER && ((value[k] > cut) != invert);
  }
}

void threshold_into(const double* value, R_xlen_t size, double cut, bool invert,
                    int* out) {
  if (invert) {
    for (R_xlen_t k = 0; k < size; ++k) out[k] = value[k] <= cut;
  } else {
    for (R_xlen_t k = 0; k < size; ++k) out[k] = value[k] > cut;
  }
}

// Raw voxels are bytes compared as integers: each byte's side comes from a
// table of the 256 comparisons, and the result is raw too (1 byte a voxel).
SEXP threshold_raw(SEXP values, double cut, bool invert) {
  Rbyte side[256];
  for (int b = 0; b < 256; ++b) side[b] = (static_cast<double>(b) > cut) != invert;
  const R_xlen_t size = Rf_xlength(values);
  Rcpp::RawVector out(Rcpp::no_init(size));
  const Rbyte* value = RAW(values);
  Rbyte* to = out.begin();
  for (R_xlen_t k = 0; k < size; ++k) to[k] = side[value[k]];
  out.attr("dim") = Rf_duplicate(Rf_getAttrib(values, R_DimSymbol));
  return out;
}

}  // namespace

// A matrix or a volume (three dimensions) of values; the result has its
// dim.
SEXP threshold_cpp(SEXP values, double cut, int invert) {
  if (TYPEOF(values) != RAWSXP) vasko::check_value_type(values);
  SEXP dim = Rf_getAttrib(values, R_DimSymbol);
  const R_xlen_t dims = Rf_xlength(dim);
  if (TYPEOF(dim) != INTSXP || (dims != 2 && dims != 3)) throw Rcpp::not_a_matrix();
  if (TYPEOF(values) == RAWSXP) return threshold_raw(values, cut, invert != 0);
  const R_xlen_t size = Rf_xlength(values);
  Rcpp::IntegerVector out(Rcpp::no_init(size));
  switch (TYPEOF(values)) {
    case REALSXP:
      threshold_into(REAL(values), size, cut, invert != 0, out.begin());
      break;
    case LGLSXP:
      threshold_into(LOGICAL(values), size, cut, invert != 0, out.begin());
      break;
    default:
      threshold_into(INTEGER(values), size, cut, invert != 0, out.begin());
  }
  out.attr("dim") = Rcpp::IntegerVector(INTEGER(dim), INTEGER(dim) + dims);
  return out;
}
