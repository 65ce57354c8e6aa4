// OPTA thinning: directional passes (west, east, north, south) with one local
// deletion test on the 3 x 3 neighbourhood, the same in every pass.
//
// On 0/1 images the test deletes exactly the pixels with background on the
// pass's side and foreground on the other three direct sides. The rule is
// stated on any stored value, though, so it is written out in wrapping 32-bit
// arithmetic: values other than 0 and 1 (R's NA is the most negative int)
// can make a factor hold or fail where 0/1 values would not.
#include "binding/routines.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "thinning/engines/background_border.h"
#include "thinning/thinning_frame.h"
#include "thinning/engines/parallel_tiles.h"
#include "thinning/thinning_methods.h"

namespace {

constexpr vasko::Side opta_pass_order[4] = {vasko::west, vasko::east,
                                            vasko::north, vasko::south};

// a + (1 - b) > 0: on 0/1 values, flank a is set or the diagonal b between
// that flank and the background side is clear.
bool flank_or_clear_diagonal(int a, int b) {
  return vasko::wrap_add(a, vasko::wrap_sub(1, b)) > 0;
}

bool sum_positive(int a, int b, int c, int d) {
  using vasko::wrap_add;
  return wrap_add(wrap_add(wrap_add(a, b), c), d) > 0;
}

// The edge condition of a side whose direct neighbour is 0: the opposite
// neighbour is set, the two flanks and the two far diagonals are not all
// clear, and each flank is set or its diagonal towards the side is clear.
bool opta_edge_condition(const int* p, vasko::Side side) {
  switch (side) {
    case vasko::west:
      return flank_or_clear_diagonal(p[2], p[9]) &&
             sum_positive(p[2], p[3], p[5], p[6]) && p[4] != 0 &&
             flank_or_clear_diagonal(p[6], p[7]);
    case vasko::east:
      return flank_or_clear_diagonal(p[2], p[3]) &&
             sum_positive(p[2], p[9], p[6], p[7]) && p[8] != 0 &&
             flank_or_clear_diagonal(p[6], p[5]);
    case vasko::north:
      return flank_or_clear_diagonal(p[8], p[9]) &&
             sum_positive(p[8], p[7], p[4], p[5]) && p[6] != 0 &&
             flank_or_clear_diagonal(p[4], p[3]);
    case vasko::south:
      return flank_or_clear_diagonal(p[4], p[5]) &&
             sum_positive(p[3], p[4], p[8], p[9]) && p[2] != 0 &&
             flank_or_clear_diagonal(p[8], p[7]);
  }
  return false;
}

// The frame has already checked P1 == 1 and background on the pass's side.
// Every side that touches background (exactly 0) must pass its edge
// condition, the pass's own side among them; a non-zero side is not tested.
bool opta_deletable(const vasko::Neighbourhood& n) {
  using vasko::wrap_add;
  const int* p = n.p;
  if (wrap_add(wrap_add(wrap_add(p[2], p[4]), p[6]), p[8]) == 2) return false;
  for (const vasko::Side side : {vasko::west, vasko::east, vasko::north, vasko::south}) {
    if (p[side] == 0 && !opta_edge_condition(p, side)) return false;
  }
  return true;
}

// The same rule on a whole tile of 0/1 pixels: background on the pass's
// side and foreground on the other three direct sides (see the top).
struct OptaTiles {
  static constexpr int passes = 4;
  template <int Pass, typename W>
  static W candidates(const vasko::TileNeighbourhood<W>& n) {
    return n.p1 & ~vasko::direct_neighbour<opta_pass_order[Pass]>(n);
  }
  template <int Pass, typename W>
  static W deletable(const vasko::TileNeighbourhood<W>& n) {
    constexpr int side = opta_pass_order[Pass];
    const W all = n.p1 | ~n.p1;
    return (side == vasko::north ? all : n.p2) & (side == vasko::east ? all : n.p4) &
           (side == vasko::south ? all : n.p6) & (side == vasko::west ? all : n.p8);
  }
};

}  // namespace

namespace vasko {

// The literal passes: the reference, and the path for images with other
// values.
ImageMatrix opta_literal(ImageMatrix image, int max_iter) {
  return vasko::thin_by_directional_passes(image, max_iter, opta_pass_order,
                                           opta_deletable);
}

// The same result for 0/1 images, a tile of 64 pixels at a time
// (thinning/engines/parallel_tiles.h).
ImageMatrix opta_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_in_parallel_tiles<OptaTiles>(image, max_iter);
}

// The fast path with either border where the image holds only 0 and 1
// (thinning/engines/background_border.h).
std::optional<ImageMatrix> opta_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  return vasko::thin_if_zero_one<OptaTiles>(image, max_iter, border);
}

// Both forms of the rule on every neighbourhood, for the tests.
Rcpp::List opta_rule_tables() {
  return vasko::rule_tables<OptaTiles>([](const Neighbourhood& n, int pass) {
    const Side side = opta_pass_order[pass];
    return n.p[1] == 1 && n.p[side] == 0 && opta_deletable(n);
  });
}

}  // namespace vasko

ImageMatrix opta_cpp(ImageMatrix image, int max_iter) {
  // Equivalent to vasko::thin_by_method() with the two paths above, with
  // one read of the image less (thinning/engines/parallel_tiles.h).
  return vasko::thin_by_tiles_or<OptaTiles>(vasko::opta_literal, image, max_iter);
}
