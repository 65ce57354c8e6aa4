// A global threshold straight from the values to the 0/1 result: one
// integer matrix is allocated and nothing else, so binarising a decoded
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

}  // namespace

ImageMatrix threshold_cpp(SEXP values, double cut, int invert) {
  vasko::check_value_type(values);
  if (!Rf_isMatrix(values)) throw Rcpp::not_a_matrix();
  SEXP dim = Rf_getAttrib(values, R_DimSymbol);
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
  out.attr("dim") = Rcpp::IntegerVector(INTEGER(dim), INTEGER(dim) + 2);
  return ImageMatrix(out);
}
