// Internal routine for the tests: each bit-parallel method's rule on every
// neighbourhood, as the literal path applies it and as its tile (or
// row-word) formula computes it, so that a test can show that the two agree
// on all 256 codes.
#include "binding/routines.h"

#include <string>

namespace vasko {
Rcpp::List zhang_suen_rule_tables();
Rcpp::List guo_hall_rule_tables();
Rcpp::List k3m_rule_tables();
Rcpp::List lee_rule_tables();
Rcpp::List opta_rule_tables();
}  // namespace vasko

// NULL for a method that has no such formula.
SEXP thinning_rule_tables_cpp(std::string method) {
  if (method == "zhang_suen") return vasko::zhang_suen_rule_tables();
  if (method == "guo_hall") return vasko::guo_hall_rule_tables();
  if (method == "k3m") return vasko::k3m_rule_tables();
  if (method == "lee") return vasko::lee_rule_tables();
  if (method == "opta") return vasko::opta_rule_tables();
  return R_NilValue;
}
