// Internal routines over the table of thinning methods: the list of names,
// and one method's literal or fast path run on request, so that R code and
// the tests reach both paths of the installed library.
#include "binding/routines.h"
#include "thinning/engines/background_border.h"
#include "thinning/thinning_methods.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

const vasko::ThinningMethod& method_named(const std::string& name) {
  for (const auto& method : vasko::thinning_methods) {
    if (name == method.name) return method;
  }
  Rcpp::stop("Unknown thinning method passed to thinning_path_cpp.");
}

}  // namespace

Rcpp::CharacterVector thinning_method_names_cpp() {
  Rcpp::CharacterVector names(vasko::thinning_methods.size());
  for (std::size_t k = 0; k < vasko::thinning_methods.size(); ++k) {
    names[k] = vasko::thinning_methods[k].name;
  }
  return names;
}

// `path` is "literal", "fast", "auto" (what the method's routine does),
// "background" (the same with the image laid on background) or, for Holt
// and Hilditch, "wavefront" (the fast path with the engine of large
// images). With
// "auto_if_zero_one" and "background_if_zero_one" an image holding anything
// but 0 and 1 is left alone and the result is a 0 x 0 matrix (a non-empty
// image never gives one otherwise): R's thin() then checks the input itself,
// and for the usual 0/1 image the check and the thinning share one read.
ImageMatrix thinning_path_cpp(ImageMatrix image, std::string method, int max_iter,
                              std::string path) {
  const vasko::ThinningMethod& chosen = method_named(method);
  if (path == "literal") return chosen.literal(image, max_iter);
  if (path == "auto") return vasko::thin_by_method(chosen.literal, chosen.fast, image, max_iter);
  if (path == "background") return vasko::thin_method_on_background(chosen, image, max_iter);
  if (path == "auto_if_zero_one" || path == "background_if_zero_one") {
    const vasko::TileBorder border =
        path == "auto_if_zero_one" ? vasko::TileBorder::keep : vasko::TileBorder::background;
    std::optional<ImageMatrix> result = chosen.if_zero_one(image, max_iter, border);
    return result ? *result : ImageMatrix(0, 0);
  }
  if (path == "wavefront") {
    // Holt's and Hilditch's fast path with the engine large images get.
    if (chosen.in_wavefront_if_zero_one == nullptr) {
      Rcpp::stop("The method has no wavefront engine.");
    }
    std::optional<ImageMatrix> result =
        chosen.in_wavefront_if_zero_one(image, max_iter, vasko::TileBorder::keep);
    if (!result) Rcpp::stop("The fast path takes only images of 0 and 1.");
    return *result;
  }
  if (path != "fast") Rcpp::stop("Unknown path passed to thinning_path_cpp.");
  if (!vasko::holds_only_zero_one(image)) {
    Rcpp::stop("The fast path takes only images of 0 and 1.");
  }
  return chosen.fast(image, max_iter);
}
