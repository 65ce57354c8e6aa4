// Lee thinning: directional border peeling. Each iteration runs a north, an
// east, a south and a west pass; a pass removes the foreground pixels whose
// neighbour on its side is background and whose neighbourhood passes a
// neighbour-count and a crossing-number test.
#include "binding/routines.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "thinning/engines/background_border.h"
#include "thinning/thinning_frame.h"
#include "thinning/engines/parallel_tiles.h"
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

// The same rule on a whole tile of 0/1 pixels.
struct LeeTiles {
  static constexpr int passes = 4;
  template <int Pass, typename W>
  static W candidates(const vasko::TileNeighbourhood<W>& n) {
    return n.p1 & ~vasko::direct_neighbour<lee_pass_order[Pass]>(n);
  }
  template <int Pass, typename W>
  static W deletable(const vasko::TileNeighbourhood<W>& n) {
    return vasko::neighbour_count_2_to_6(n) & vasko::one_zero_one_transition(n);
  }
};

}  // namespace

namespace vasko {

// The literal passes: the reference, and the path for images with other
// values.
ImageMatrix lee_literal(ImageMatrix image, int max_iter) {
  return vasko::thin_by_directional_passes(image, max_iter, lee_pass_order,
                                           lee_deletable);
}

// The same result for 0/1 images, a tile of 64 pixels at a time
// (thinning/engines/parallel_tiles.h).
ImageMatrix lee_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_in_parallel_tiles<LeeTiles>(image, max_iter);
}

// The fast path with either border where the image holds only 0 and 1
// (thinning/engines/background_border.h).
std::optional<ImageMatrix> lee_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  return vasko::thin_if_zero_one<LeeTiles>(image, max_iter, border);
}

// Both forms of the rule on every neighbourhood, for the tests.
Rcpp::List lee_rule_tables() {
  return vasko::rule_tables<LeeTiles>([](const Neighbourhood& n, int pass) {
    const Side side = lee_pass_order[pass];
    return n.p[1] == 1 && n.p[side] == 0 && lee_deletable(n);
  });
}

}  // namespace vasko

ImageMatrix lee_cpp(ImageMatrix image, int max_iter) {
  // Equivalent to vasko::thin_by_method() with the two paths above, with
  // one read of the image less (thinning/engines/parallel_tiles.h).
  return vasko::thin_by_tiles_or<LeeTiles>(vasko::lee_literal, image, max_iter);
}
