// Internal routine: the compiled tables of names that R's choices are read
// from, so that a method, metric or connectivity is listed in one place.
#include "binding/routines.h"
#include "distance/distance_metrics.h"
#include "image/connectivities.h"
#include "thinning/thinning_methods.h"

namespace {

// Accepts a table of any type that offers size(), indexing and entries with a `name` Rcpp can
// store as a string. Table order is kept, so entry 0 becomes element 1 in R.
template <typename Table>
Rcpp::CharacterVector names_of(const Table& table) {
  Rcpp::CharacterVector names(table.size());
  for (std::size_t k = 0; k < table.size(); ++k) names[k] = table[k].name;
  return names;
}

}  // namespace

Rcpp::CharacterVector thinning_method_names_cpp() {
  return names_of(vasko::thinning_methods);
}

Rcpp::List vasko_tables_cpp() {
  // The two vectors run in parallel: position k of both describes the same connectivity, so they
  // have to be read with one index.
  Rcpp::IntegerVector neighbours(vasko::connectivities.size());
  Rcpp::IntegerVector dimensions(vasko::connectivities.size());
  for (std::size_t k = 0; k < vasko::connectivities.size(); ++k) {
    neighbours[k] = vasko::connectivities[k].neighbours;
    dimensions[k] = vasko::connectivities[k].dimensions;
  }
  // Filled in the order names_of() walks distance_metrics, so flag k belongs to name k.
  Rcpp::LogicalVector takes_spacing(vasko::distance_metrics.size());
  for (std::size_t k = 0; k < vasko::distance_metrics.size(); ++k) {
    takes_spacing[k] = vasko::distance_metrics[k].takes_spacing;
  }
  // R finds these elements by name, so renaming one here means changing the R code that reads it.
  return Rcpp::List::create(
      Rcpp::Named("thinning_methods") = names_of(vasko::thinning_methods),
      Rcpp::Named("volume_thinning_methods") = names_of(vasko::volume_thinning_methods),
      Rcpp::Named("distance_metrics") = names_of(vasko::distance_metrics),
      Rcpp::Named("metric_takes_spacing") = takes_spacing,
      Rcpp::Named("connectivities") = Rcpp::List::create(
          Rcpp::Named("neighbours") = neighbours, Rcpp::Named("dimensions") = dimensions));
}
