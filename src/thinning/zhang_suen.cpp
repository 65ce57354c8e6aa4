// Zhang-Suen thinning: two sub-iterations per iteration, each a parallel
// scan that marks removable pixels and then deletes them together.
//
// Zhang, T. Y. and Suen, C. Y. (1984). A fast parallel algorithm for
// thinning digital patterns. Communications of the ACM 27(3), 236-239.
#include "binding/routines.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "thinning/engines/background_border.h"
#include "thinning/thinning_frame.h"
#include "thinning/engines/parallel_tiles.h"
#include "thinning/thinning_methods.h"

namespace {

// Sub-iteration 0 erodes the south-east side (and the north-west corner),
// sub-iteration 1 the north-west side: only the two product tests differ.
bool zhang_suen_deletable(const vasko::Neighbourhood& n, int sub_iteration) {
  using vasko::wrap_mul;
  const int* p = n.p;
  if (p[1] != 1) return false;
  const int b = vasko::neighbour_sum(n);
  if (b < 2 || b > 6) return false;
  if (vasko::zero_one_transitions(n) != 1) return false;
  if (sub_iteration == 0) {
    return wrap_mul(wrap_mul(p[2], p[4]), p[6]) == 0 &&
           wrap_mul(wrap_mul(p[4], p[6]), p[8]) == 0;
  }
  return wrap_mul(wrap_mul(p[2], p[4]), p[8]) == 0 &&
         wrap_mul(wrap_mul(p[2], p[6]), p[8]) == 0;
}

// The same rule on a whole tile of 0/1 pixels. The two product tests of
// sub-iteration 0 say not (P4 and P6 and (P2 or P8)); those of
// sub-iteration 1 not (P2 and P8 and (P4 or P6)).
struct ZhangSuenTiles {
  static constexpr int passes = 2;
  // With all four sides set, A == 1 would need B == 7.
  template <int SubIteration, typename W>
  static W candidates(const vasko::TileNeighbourhood<W>& n) {
    return vasko::on_border(n);
  }
  template <int SubIteration, typename W>
  static W deletable(const vasko::TileNeighbourhood<W>& n) {
    const W sides = SubIteration == 0 ? n.p4 & n.p6 & (n.p2 | n.p8)
                                      : n.p2 & n.p8 & (n.p4 | n.p6);
    return ~sides & vasko::neighbour_count_2_to_6(n) &
           vasko::one_zero_one_transition(n);
  }
};

}  // namespace

namespace vasko {

// The literal scheme: every sub-iteration clears all marks and scans the
// whole interior. The reference, and the path for images with other values.
ImageMatrix zhang_suen_literal(ImageMatrix image, int max_iter) {
  return vasko::thin_by_two_sub_iterations(image, max_iter, zhang_suen_deletable);
}

// The same result for 0/1 images, a tile of 64 pixels at a time
// (thinning/engines/parallel_tiles.h).
ImageMatrix zhang_suen_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_in_parallel_tiles<ZhangSuenTiles>(image, max_iter);
}

// The fast path with either border where the image holds only 0 and 1
// (thinning/engines/background_border.h).
std::optional<ImageMatrix> zhang_suen_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  return vasko::thin_if_zero_one<ZhangSuenTiles>(image, max_iter, border);
}

// Both forms of the rule on every neighbourhood, for the tests.
Rcpp::List zhang_suen_rule_tables() {
  return vasko::rule_tables<ZhangSuenTiles>([](const Neighbourhood& n, int pass) {
    return zhang_suen_deletable(n, pass);
  });
}

}  // namespace vasko

ImageMatrix zhang_suen_cpp(ImageMatrix image, int max_iter) {
  // Equivalent to vasko::thin_by_method() with the two paths above, with
  // one read of the image less (thinning/engines/parallel_tiles.h).
  return vasko::thin_by_tiles_or<ZhangSuenTiles>(vasko::zhang_suen_literal, image, max_iter);
}
