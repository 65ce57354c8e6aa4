// Grey values of a height x width x channels array (1 grey, 2 grey and
// alpha, 3 RGB, 4 RGBA) or of a nativeRaster, in one pass and one result
// matrix: R's channel slices would copy the photo several times over.
//
// RGB becomes luminance with the Rec. 709 weights, and a transparent pixel
// is laid over white, in the same order of operations as the R code that
// documents it, so both give the same doubles.
#include "binding/routines.h"
#include "image/pixel_values.h"

namespace {

template <typename T>
double value_of(T value) {
  return static_cast<double>(value);
}

template <>
double value_of<int>(int value) {
  return value == NA_INTEGER ? NA_REAL : static_cast<double>(value);
}

template <typename T>
void luminance_into(const T* pixels, R_xlen_t count, int channels, double* grey) {
  const T* red = pixels;
  const T* green = pixels + count;
  const T* blue = pixels + 2 * count;
  const T* alpha = channels == 2 ? pixels + count : pixels + 3 * count;
  for (R_xlen_t k = 0; k < count; ++k) {
    double g = channels <= 2 ? value_of(red[k])
                             : 0.2126 * value_of(red[k]) + 0.7152 * value_of(green[k]) +
                                   0.0722 * value_of(blue[k]);
    if (channels == 2 || channels == 4) {
      double a = value_of(alpha[k]);
      g = g * a + (1 - a);
    }
    grey[k] = g;
  }
}

// A nativeRaster (png's and tiff's native = TRUE) packs each pixel into one
// integer, bytes R, G, B, A from the lowest up, row by row. The same
// formulas on byte / 255 as for the arrays, so both give the same doubles,
// at 4 bytes per pixel of input instead of 8 per channel.
DistanceMatrix native_luminance(SEXP pixels) {
  SEXP dim = Rf_getAttrib(pixels, R_DimSymbol);
  const int nrow = INTEGER(dim)[0];
  const int ncol = INTEGER(dim)[1];
  DistanceMatrix grey(nrow, ncol);
  const unsigned* packed = reinterpret_cast<const unsigned*>(INTEGER(pixels));
  double* out = grey.begin();
  for (int i = 0; i < nrow; ++i) {
    for (int j = 0; j < ncol; ++j) {
      const unsigned p = packed[static_cast<R_xlen_t>(i) * ncol + j];
      const double r = (p & 0xffu) / 255.0;
      const double g = ((p >> 8) & 0xffu) / 255.0;
      const double b = ((p >> 16) & 0xffu) / 255.0;
      const double a = (p >> 24) / 255.0;
      const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      out[i + static_cast<R_xlen_t>(j) * nrow] = l * a + (1 - a);
    }
  }
  return grey;
}

}  // namespace

DistanceMatrix luminance_cpp(SEXP pixels) {
  vasko::check_value_type(pixels);
  SEXP dim = Rf_getAttrib(pixels, R_DimSymbol);
  if (TYPEOF(pixels) == INTSXP && Rf_inherits(pixels, "nativeRaster") && TYPEOF(dim) == INTSXP &&
      Rf_xlength(dim) == 2) {
    return native_luminance(pixels);
  }
  if (TYPEOF(dim) != INTSXP || Rf_xlength(dim) != 3 || INTEGER(dim)[2] < 1 ||
      INTEGER(dim)[2] > 4) {
    Rcpp::stop("Expecting an array of height x width x 1 to 4 channels.");
  }
  const int nrow = INTEGER(dim)[0];
  const int ncol = INTEGER(dim)[1];
  const int channels = INTEGER(dim)[2];
  DistanceMatrix grey(nrow, ncol);
  const R_xlen_t count = static_cast<R_xlen_t>(nrow) * ncol;
  switch (TYPEOF(pixels)) {
    case REALSXP:
      luminance_into(REAL(pixels), count, channels, grey.begin());
      break;
    case LGLSXP:
      luminance_into(LOGICAL(pixels), count, channels, grey.begin());
      break;
    default:
      luminance_into(INTEGER(pixels), count, channels, grey.begin());
  }
  return grey;
}
