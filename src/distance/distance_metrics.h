// The table of distance metrics: each metric's name, as R passes it, and
// its code in distance_transform_cpp(), the registered routine that takes
// the code. R's choices of `metric` are read from this table.
#ifndef VASKO_DISTANCE_DISTANCE_METRICS_H
#define VASKO_DISTANCE_DISTANCE_METRICS_H

#include <array>
#include <string>

namespace vasko {

enum class DistanceMetric : int { euclidean = 0, cityblock = 1, chessboard = 2 };

struct DistanceMetricRow {
  const char* name;
  DistanceMetric metric;
  // Whether a spacing other than 1 is taken: the chamfer metrics count
  // steps between pixels.
  bool takes_spacing;
};

// In the order that R lists them, the default first.
inline constexpr std::array<DistanceMetricRow, 3> distance_metrics = {{
    {"euclidean",  DistanceMetric::euclidean,  true},
    {"cityblock",  DistanceMetric::cityblock,  false},
    {"chessboard", DistanceMetric::chessboard, false},
}};

// The row of a name; an unknown name is an error naming the routine.
inline const DistanceMetricRow& distance_metric_named(const std::string& name,
                                                      const char* routine) {
  for (const auto& row : distance_metrics) {
    if (name == row.name) return row;
  }
  Rcpp::stop("Unknown metric passed to %s.", routine);
}

// The row of a registered routine's integer code, or nullptr.
inline const DistanceMetricRow* distance_metric_coded(int code) {
  for (const auto& row : distance_metrics) {
    if (static_cast<int>(row.metric) == code) return &row;
  }
  return nullptr;
}

}  // namespace vasko

#endif  // VASKO_DISTANCE_DISTANCE_METRICS_H
