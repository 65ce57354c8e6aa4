// Internal routine for the tests and the benchmarks: a volume thinning
// method's literal or fast path run on request. R's thin() goes through
// thin_image_cpp() instead.
#include "binding/routines.h"
#include "thinning/thinning_methods.h"

#include <optional>
#include <string>

// `path` is "literal" or "fast"; `border` "background" or "keep".
SEXP volume_thinning_path_cpp(SEXP image, std::string method, int max_iter, std::string path,
                              std::string border) {
  const vasko::VolumeThinningMethod* chosen = vasko::volume_thinning_method_named(method);
  if (chosen == nullptr) Rcpp::stop("Unknown volume thinning method passed to volume_thinning_path_cpp.");
  const bool keep = border == "keep";
  if (!keep && border != "background") {
    Rcpp::stop("Unknown border passed to volume_thinning_path_cpp.");
  }
  vasko::VolumeThinningPath run;
  if (path == "literal") {
    run = chosen->literal;
  } else if (path == "fast") {
    run = chosen->fast;
  } else {
    Rcpp::stop("Unknown path passed to volume_thinning_path_cpp.");
  }
  std::optional<Rcpp::RObject> result = run(image, max_iter, keep);
  if (!result) Rcpp::stop("The volume must hold only 0 and 1.");
  return *result;
}
