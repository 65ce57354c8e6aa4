// What a picture of a volume's skeleton shows: its classes projected along
// the slices onto a rows x cols matrix, from the skeleton voxels alone, so
// that no temporary of the volume's size is needed.
#include "analysis/skeleton_pixels.h"

#include "binding/routines.h"

namespace {

// The class a projected pixel shows: a junction over an isolated point
// over a path or end pixel over the background, as the picture draws them.
constexpr int class_rank[5] = {0, 1, 2, 4, 3};

}  // namespace

namespace vasko {

Rcpp::IntegerMatrix project_classes(const SkeletonPixels& skeleton) {
  const ImageShape& shape = skeleton.shape;
  Rcpp::IntegerMatrix out(shape.rows, shape.cols);
  const R_xlen_t plane = static_cast<R_xlen_t>(shape.rows) * shape.cols;
  int* pixel = out.begin();
  for (R_xlen_t i = 0; i < skeleton.count(); ++i) {
    int& shown = pixel[skeleton.pixels[i] % plane];
    const int cls = skeleton.classes[i];
    if (class_rank[cls] > class_rank[shown]) shown = cls;
  }
  return out;
}

}  // namespace vasko

// The classes of a skeleton matrix or volume projected along the slices.
Rcpp::IntegerMatrix skeleton_class_projection_cpp(SEXP image) {
  return vasko::visit_skeleton(image, [&](auto data, const vasko::ImageShape& shape) {
    return vasko::project_classes(vasko::classify_pixels(data, shape));
  });
}
