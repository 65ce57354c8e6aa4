// R's one door to thinning: the method by its name in the table of
// thinning/thinning_methods.h and the border, with an explicit status.
#include "binding/routines.h"
#include "thinning/engines/background_border.h"
#include "thinning/thinning_methods.h"

#include <optional>
#include <string>

// A volume method thins a volume (or a matrix as a volume of one slice);
// `border` is "keep" (the method's registered routine) or "background"
// (the image laid on background). With `zero_one_only` an image holding
// anything but 0 and 1 is left alone with status "not_binary": the check
// is made while the image is packed for the fast path, so the usual 0/1
// image is read once. Otherwise the status is "ok".
Rcpp::List thin_image_cpp(SEXP input, std::string method, int max_iter, std::string border,
                          bool zero_one_only) {
  if (const vasko::VolumeThinningMethod* volume = vasko::volume_thinning_method_named(method)) {
    const bool keep = border == "keep";
    if (!keep && border != "background") Rcpp::stop("Unknown border passed to thin_image_cpp.");
    std::optional<Rcpp::RObject> thinned = volume->fast(input, max_iter, keep);
    if (!thinned) {
      if (!zero_one_only) Rcpp::stop("The volume must hold only 0 and 1.");
      return Rcpp::List::create(Rcpp::Named("status") = "not_binary",
                                Rcpp::Named("result") = R_NilValue);
    }
    return Rcpp::List::create(Rcpp::Named("status") = "ok", Rcpp::Named("result") = *thinned);
  }
  ImageMatrix image(input);
  const vasko::ThinningMethod& chosen = vasko::thinning_method_named(method, "thin_image_cpp");
  const bool keep = border == "keep";
  if (!keep && border != "background") Rcpp::stop("Unknown border passed to thin_image_cpp.");
  Rcpp::RObject result;
  if (zero_one_only) {
    std::optional<ImageMatrix> thinned = chosen.if_zero_one(
        image, max_iter, keep ? vasko::TileBorder::keep : vasko::TileBorder::background);
    if (!thinned) {
      return Rcpp::List::create(Rcpp::Named("status") = "not_binary",
                                Rcpp::Named("result") = R_NilValue);
    }
    result = *thinned;
  } else if (keep) {
    result = chosen.routine(image, max_iter);
  } else {
    result = vasko::thin_method_on_background(chosen, image, max_iter);
  }
  return Rcpp::List::create(Rcpp::Named("status") = "ok", Rcpp::Named("result") = result);
}
