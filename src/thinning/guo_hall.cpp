// Guo-Hall thinning: two sub-iterations per iteration, each a parallel scan
// that marks removable pixels and then deletes them together.
//
// Guo, Z. and Hall, R. W. (1989). Parallel thinning with two-subiteration
// algorithms. Communications of the ACM 32(3), 359-373.
#include "binding/routines.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "thinning/engines/background_border.h"
#include "thinning/thinning_frame.h"
#include "thinning/engines/parallel_tiles.h"
#include "thinning/thinning_methods.h"

namespace {

// A neighbour counts as set whenever it is not 0, so 2, -1 and NA weigh
// exactly like 1; only the pixel under test must be exactly 1.
bool guo_hall_deletable(const vasko::Neighbourhood& n, int sub_iteration) {
  if (n.p[1] != 1) return false;
  bool set[10];
  for (int k = 2; k <= 9; ++k) set[k] = n.p[k] != 0;
  const bool p2 = set[2], p3 = set[3], p4 = set[4], p5 = set[5];
  const bool p6 = set[6], p7 = set[7], p8 = set[8], p9 = set[9];

  // C: the number of 8-connected foreground components around the pixel.
  const int c = (!p2 && (p3 || p4)) + (!p4 && (p5 || p6)) +
                (!p6 && (p7 || p8)) + (!p8 && (p9 || p2));
  if (c != 1) return false;

  const int n1 = (p9 || p2) + (p3 || p4) + (p5 || p6) + (p7 || p8);
  const int n2 = (p2 || p3) + (p4 || p5) + (p6 || p7) + (p8 || p9);
  const int n_min = n1 < n2 ? n1 : n2;
  if (n_min < 2 || n_min > 3) return false;

  // Sub-iteration 0 keeps a pixel whose east neighbour is set unless the
  // shape leaves it only to the south-east, so it peels the north and east
  // sides; sub-iteration 1 mirrors this and peels the south and west.
  const bool protected_side = sub_iteration == 0
                                  ? p4 && (p2 || p3 || !p5)
                                  : p8 && (p6 || p7 || !p9);
  return !protected_side;
}

// The same rule on a whole tile of 0/1 pixels. 2 <= min(N1, N2) <= 3 holds
// when both counts are at least 2 and not both are 4.
struct GuoHallTiles {
  static constexpr int passes = 2;
  // Every term of C needs a clear side.
  template <int SubIteration, typename W>
  static W candidates(const vasko::TileNeighbourhood<W>& n) {
    return vasko::on_border(n);
  }
  template <int SubIteration, typename W>
  static W deletable(const vasko::TileNeighbourhood<W>& n) {
    using vasko::at_least_two_of;
    const W c_is_one = vasko::exactly_one_of(~n.p2 & (n.p3 | n.p4), ~n.p4 & (n.p5 | n.p6),
                                             ~n.p6 & (n.p7 | n.p8), ~n.p8 & (n.p9 | n.p2));
    const W a1 = n.p9 | n.p2, a2 = n.p3 | n.p4, a3 = n.p5 | n.p6, a4 = n.p7 | n.p8;
    const W b1 = n.p2 | n.p3, b2 = n.p4 | n.p5, b3 = n.p6 | n.p7, b4 = n.p8 | n.p9;
    const W n_in_range = at_least_two_of(a1, a2, a3, a4) & at_least_two_of(b1, b2, b3, b4) &
                         ~(a1 & a2 & a3 & a4 & b1 & b2 & b3 & b4);
    const W protected_side = SubIteration == 0 ? n.p4 & (n.p2 | n.p3 | ~n.p5)
                                               : n.p8 & (n.p6 | n.p7 | ~n.p9);
    return c_is_one & n_in_range & ~protected_side;
  }
};

}  // namespace

namespace vasko {

// The literal scans: the reference, and the path for images with other
// values.
ImageMatrix guo_hall_literal(ImageMatrix image, int max_iter) {
  return vasko::thin_by_two_sub_iterations(image, max_iter, guo_hall_deletable);
}

// The same result for 0/1 images, a tile of 64 pixels at a time
// (thinning/engines/parallel_tiles.h).
ImageMatrix guo_hall_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_in_parallel_tiles<GuoHallTiles>(image, max_iter);
}

// The fast path with either border where the image holds only 0 and 1
// (thinning/engines/background_border.h).
std::optional<ImageMatrix> guo_hall_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  return vasko::thin_if_zero_one<GuoHallTiles>(image, max_iter, border);
}

// Both forms of the rule on every neighbourhood, for the tests.
Rcpp::List guo_hall_rule_tables() {
  return vasko::rule_tables<GuoHallTiles>([](const Neighbourhood& n, int pass) {
    return guo_hall_deletable(n, pass);
  });
}

}  // namespace vasko

ImageMatrix guo_hall_cpp(ImageMatrix image, int max_iter) {
  // Equivalent to vasko::thin_by_method() with the two paths above, with
  // one read of the image less (thinning/engines/parallel_tiles.h).
  return vasko::thin_by_tiles_or<GuoHallTiles>(vasko::guo_hall_literal, image, max_iter);
}
