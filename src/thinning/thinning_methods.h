// The table of thinning methods: each method's name (the string R passes),
// its registered routine, its literal path, its fast path and its routine
// that takes either border on 0/1 images. R's thin() and its choices of
// `method`, the internal door that runs one path on request, the tests and
// the benchmarks all read this table.
#ifndef VASKO_THINNING_THINNING_METHODS_H
#define VASKO_THINNING_THINNING_METHODS_H

#include "binding/routines.h"
#include "image/image_matrix.h"

#include <array>
#include <optional>
#include <string>

namespace vasko {

// A thinning path: the image and the iteration limit in, the thinned result
// copy out. The literal path serves every image; the fast path gives the
// same result and may be called only on images holding nothing but 0 and 1.
using ThinningPath = ImageMatrix (*)(ImageMatrix, int);

// Which pixels thinning may change: the interior only, or every pixel with
// the image laid on background (thinning/engines/bit_tiles.h).
enum class TileBorder;

// The method with either border on an image that may hold other values:
// the result where it holds only 0 and 1 (which the routine finds out while
// it packs the image), else nothing.
using ZeroOnePath = std::optional<ImageMatrix> (*)(ImageMatrix, int, TileBorder);

struct ThinningMethod {
  const char* name;
  // The registered routine of the method (binding/routines.h).
  ThinningPath routine;
  ThinningPath literal;
  ThinningPath fast;
  ZeroOnePath if_zero_one;
  // The fast path with its wavefront engine whatever the image's size, for
  // the methods that have one (the tests reach it through
  // thinning_path_cpp()).
  ZeroOnePath in_wavefront_if_zero_one = nullptr;
};

// A volume thinning path: a volume (an integer, logical or raw array, or a
// matrix as a volume of one slice), the iteration limit and whether the
// outermost voxels are kept; the thinned copy (raw for a raw volume, one
// byte a voxel, integer otherwise), or nothing when the volume holds
// anything but 0 and 1.
using VolumeThinningPath = std::optional<Rcpp::RObject> (*)(SEXP, int, bool);

struct VolumeThinningMethod {
  const char* name;
  VolumeThinningPath literal;
  VolumeThinningPath fast;
};

// Each algorithm file defines its two paths.
ImageMatrix zhang_suen_literal(ImageMatrix image, int max_iter);
ImageMatrix zhang_suen_fast(ImageMatrix image, int max_iter);
ImageMatrix guo_hall_literal(ImageMatrix image, int max_iter);
ImageMatrix guo_hall_fast(ImageMatrix image, int max_iter);
ImageMatrix hilditch_literal(ImageMatrix image, int max_iter);
ImageMatrix hilditch_fast(ImageMatrix image, int max_iter);
ImageMatrix k3m_literal(ImageMatrix image, int max_iter);
ImageMatrix k3m_fast(ImageMatrix image, int max_iter);
ImageMatrix lee_literal(ImageMatrix image, int max_iter);
ImageMatrix lee_fast(ImageMatrix image, int max_iter);
ImageMatrix holt_literal(ImageMatrix image, int max_iter);
ImageMatrix holt_fast(ImageMatrix image, int max_iter);
ImageMatrix opta_literal(ImageMatrix image, int max_iter);
ImageMatrix opta_fast(ImageMatrix image, int max_iter);
std::optional<ImageMatrix> zhang_suen_if_zero_one(ImageMatrix image, int max_iter,
                                                  TileBorder border);
std::optional<ImageMatrix> guo_hall_if_zero_one(ImageMatrix image, int max_iter,
                                                TileBorder border);
std::optional<ImageMatrix> hilditch_if_zero_one(ImageMatrix image, int max_iter,
                                                TileBorder border);
std::optional<ImageMatrix> k3m_if_zero_one(ImageMatrix image, int max_iter, TileBorder border);
std::optional<ImageMatrix> lee_if_zero_one(ImageMatrix image, int max_iter, TileBorder border);
std::optional<ImageMatrix> holt_if_zero_one(ImageMatrix image, int max_iter, TileBorder border);
std::optional<ImageMatrix> hilditch_in_wavefront_if_zero_one(ImageMatrix image, int max_iter,
                                                             TileBorder border);
std::optional<ImageMatrix> holt_in_wavefront_if_zero_one(ImageMatrix image, int max_iter,
                                                         TileBorder border);
std::optional<ImageMatrix> opta_if_zero_one(ImageMatrix image, int max_iter, TileBorder border);
std::optional<Rcpp::RObject> lee_kashyap_chu_literal(SEXP image, int max_iter, bool keep_border);
std::optional<Rcpp::RObject> lee_kashyap_chu_fast(SEXP image, int max_iter, bool keep_border);

// In the order that R lists them, the default first.
inline constexpr std::array<ThinningMethod, 7> thinning_methods = {{
    {"zhang_suen", zhang_suen_cpp, zhang_suen_literal, zhang_suen_fast, zhang_suen_if_zero_one},
    {"guo_hall",   guo_hall_cpp, guo_hall_literal,   guo_hall_fast,   guo_hall_if_zero_one},
    {"hilditch",   hilditch_cpp, hilditch_literal,   hilditch_fast,   hilditch_if_zero_one,
     hilditch_in_wavefront_if_zero_one},
    {"k3m",        k3m_cpp, k3m_literal,        k3m_fast,        k3m_if_zero_one},
    {"lee",        lee_cpp, lee_literal,        lee_fast,        lee_if_zero_one},
    {"holt",       holt_cpp, holt_literal,       holt_fast,       holt_if_zero_one,
     holt_in_wavefront_if_zero_one},
    {"opta",       opta_cpp, opta_literal,       opta_fast,       opta_if_zero_one},
}};

// The methods that thin volumes, apart from the 2-D ones above, so that the
// 2-D list keeps its meaning.
inline constexpr std::array<VolumeThinningMethod, 1> volume_thinning_methods = {{
    {"lee_kashyap_chu", lee_kashyap_chu_literal, lee_kashyap_chu_fast},
}};

// The volume method of a name, or nullptr.
inline const VolumeThinningMethod* volume_thinning_method_named(const std::string& name) {
  for (const auto& method : volume_thinning_methods) {
    if (name == method.name) return &method;
  }
  return nullptr;
}

// The row of a name; an unknown name is an error naming the routine.
inline const ThinningMethod& thinning_method_named(const std::string& name,
                                                   const char* routine) {
  for (const auto& method : thinning_methods) {
    if (name == method.name) return method;
  }
  Rcpp::stop("Unknown thinning method passed to %s.", routine);
}

// True when every element is 0 or 1: only then may the fast path run. The
// bitwise or of values that are all 0 or 1 is at most 1, and any other value
// makes it larger; blocks of or-ed values keep the loop free of branches.
inline bool holds_only_zero_one(const ImageMatrix& image) {
  const int* data = image.begin();
  const R_xlen_t size = Rf_xlength(image);
  constexpr R_xlen_t block = 1024;
  for (R_xlen_t start = 0; start < size; start += block) {
    const R_xlen_t end = size - start < block ? size : start + block;
    unsigned int bits[4] = {0, 0, 0, 0};
    R_xlen_t k = start;
    for (; k + 4 <= end; k += 4) {
      for (int j = 0; j < 4; ++j) bits[j] |= static_cast<unsigned int>(data[k + j]);
    }
    for (; k < end; ++k) bits[0] |= static_cast<unsigned int>(data[k]);
    if ((bits[0] | bits[1] | bits[2] | bits[3]) > 1u) return false;
  }
  return true;
}

// What every thinning routine does: the fast path for 0/1 images, the
// literal path for any other.
inline ImageMatrix thin_by_method(ThinningPath literal, ThinningPath fast,
                                  ImageMatrix image, int max_iter) {
  if (holds_only_zero_one(image)) return fast(image, max_iter);
  return literal(image, max_iter);
}

}  // namespace vasko

#endif  // VASKO_THINNING_THINNING_METHODS_H
