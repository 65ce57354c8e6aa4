// The table of distance metrics: each metric's name, as R passes it, its
// code in distance_transform_cpp() (the registered routine that takes the
// code), whether it takes a spacing, and its transform. R's choices of
// `metric` are read from this table.
#ifndef VASKO_DISTANCE_DISTANCE_METRICS_H
#define VASKO_DISTANCE_DISTANCE_METRICS_H

#include "image/image_shape.h"

#include <array>
#include <string>

namespace vasko {

// Writes into `out` (nrow * ncol, column-major) the distance of every pixel
// of an integer or logical matrix read in place (NA as INT_MIN) to the
// nearest background pixel (value 0); +Inf everywhere when the image has
// no background. Every non-zero value is foreground. With `check_values`
// the first pass also checks that the values make a binary image (no NA,
// only 0 and 1 or only 0 and 255) and, on the first column that shows
// otherwise, stops and returns false with `out` partly written.
using MetricTransform = bool (*)(const int* pixels, int nrow, int ncol, PixelSpacing spacing,
                                 bool check_values, double* out);

// Each metric's file defines its transform.
bool euclidean_metric(const int* pixels, int nrow, int ncol, PixelSpacing spacing,
                      bool check_values, double* out);
bool cityblock_metric(const int* pixels, int nrow, int ncol, PixelSpacing spacing,
                      bool check_values, double* out);
bool chessboard_metric(const int* pixels, int nrow, int ncol, PixelSpacing spacing,
                       bool check_values, double* out);

struct DistanceMetric {
  const char* name;
  int code;
  // Whether a spacing other than 1 is taken: the chamfer metrics count
  // steps between pixels.
  bool takes_spacing;
  MetricTransform transform;
};

// In the order that R lists them, the default first.
inline constexpr std::array<DistanceMetric, 3> distance_metrics = {{
    {"euclidean",  0, true,  euclidean_metric},
    {"cityblock",  1, false, cityblock_metric},
    {"chessboard", 2, false, chessboard_metric},
}};

// The row of a name; an unknown name is an error naming the routine.
inline const DistanceMetric& distance_metric_named(const std::string& name,
                                                   const char* routine) {
  for (const auto& row : distance_metrics) {
    if (name == row.name) return row;
  }
  Rcpp::stop("Unknown metric passed to %s.", routine);
}

// The row of a registered routine's integer code, or nullptr.
inline const DistanceMetric* distance_metric_coded(int code) {
  for (const auto& row : distance_metrics) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace vasko

#endif  // VASKO_DISTANCE_DISTANCE_METRICS_H
