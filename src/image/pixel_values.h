// The routines that read pixel values as R holds them (logical, integer or
// double), without the coercion to an integer image and its copy.
#ifndef VASKO_IMAGE_PIXEL_VALUES_H
#define VASKO_IMAGE_PIXEL_VALUES_H

#include <Rcpp.h>

namespace vasko {

inline void check_value_type(SEXP values) {
  int type = TYPEOF(values);
  if (type != LGLSXP && type != INTSXP && type != REALSXP) {
    throw Rcpp::not_compatible(
        "Expecting a logical, integer or double vector: [type=%s].",
        Rf_type2char(static_cast<SEXPTYPE>(type)));
  }
}

}  // namespace vasko

#endif  // VASKO_IMAGE_PIXEL_VALUES_H
