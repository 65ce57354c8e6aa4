// Internal routine for the tests and the benchmarks: one method's literal
// or fast path run on request, so that they reach both paths of the
// installed library. R's thin() goes through thin_image_cpp() instead.
#include "binding/routines.h"
#include "thinning/engines/background_border.h"
#include "thinning/thinning_methods.h"

#include <optional>
#include <string>

// `path` is "literal", "fast", "auto" (what the method's routine does),
// "background" (the same with the image laid on background) or, for Holt
// and Hilditch, "wavefront" (the fast path with the engine of large
// images).
ImageMatrix thinning_path_cpp(ImageMatrix image, std::string method, int max_iter,
                              std::string path) {
  const vasko::ThinningMethod& chosen =
      vasko::thinning_method_named(method, "thinning_path_cpp");
  if (path == "literal") return chosen.literal(image, max_iter);
  if (path == "auto") return vasko::thin_by_method(chosen.literal, chosen.fast, image, max_iter);
  if (path == "background") return vasko::thin_method_on_background(chosen, image, max_iter);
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
