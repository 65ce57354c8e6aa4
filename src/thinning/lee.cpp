// Lee thinning: directional border peeling. Each iteration runs a north, an
// east, a south and a west pass; a pass removes the foreground pixels whose
// neighbour on its side is background and whose neighbourhood passes a
// neighbour-count and a crossing-number test.
#include "binding/routines.h"
#include "image/fast_thinning.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "image/thinning_frame.h"
#include "thinning/thinning_methods.h"

namespace {

constexpr vasko::Side lee_pass_order[4] = {vasko::north, vasko::east,
                                           vasko::south, vasko::west};

// The frame has already checked P1 == 1 and background on the pass's side.
// 2 <= B keeps line ends, B <= 6 keeps pixels inside the shape, and A == 1
// keeps pixels whose removal would split their neighbours into two groups.
// There is no further topology test.
bool lee_deletable(const vasko::Neighbourhood& n) {
  const int b = vasko::neighbour_sum(n);
  if (b < 2 || b > 6) return false;
  return vasko::zero_one_transitions(n) == 1;
}

// The rule of each pass on every 0/1 neighbourhood, for the fast path.
const std::array<vasko::DeletionTable, 4> lee_tables =
    vasko::directional_pass_tables(lee_pass_order, lee_deletable);

}  // namespace

namespace vasko {

// The literal passes: the reference, and the path for images with other
// values.
ImageMatrix lee_literal(ImageMatrix image, int max_iter) {
  return vasko::thin_by_directional_passes(image, max_iter, lee_pass_order,
                                           lee_deletable);
}

// The same result for 0/1 images, testing only pixels whose neighbourhood
// changed (image/fast_thinning.h).
ImageMatrix lee_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_zero_one(image, max_iter, lee_tables);
}

}  // namespace vasko

ImageMatrix lee_cpp(ImageMatrix image, int max_iter) {
  return vasko::thin_by_method(vasko::lee_literal, vasko::lee_fast, image, max_iter);
}
