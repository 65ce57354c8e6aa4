// Guo-Hall thinning: two sub-iterations per iteration, each a parallel scan
// that marks removable pixels and then deletes them together.
//
// Guo, Z. and Hall, R. W. (1989). Parallel thinning with two-subiteration
// algorithms. Communications of the ACM 32(3), 359-373.
#include "binding/routines.h"
#include "image/fast_thinning.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "image/thinning_frame.h"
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

// The rule of each sub-iteration on every 0/1 neighbourhood, for the fast path.
const std::array<vasko::DeletionTable, 2> guo_hall_tables = {
    vasko::make_deletion_table(
        [](const vasko::Neighbourhood& n) { return guo_hall_deletable(n, 0); }),
    vasko::make_deletion_table(
        [](const vasko::Neighbourhood& n) { return guo_hall_deletable(n, 1); })};

}  // namespace

namespace vasko {

// The literal scans: the reference, and the path for images with other
// values.
ImageMatrix guo_hall_literal(ImageMatrix image, int max_iter) {
  return vasko::thin_by_two_sub_iterations(image, max_iter, guo_hall_deletable);
}

// The same result for 0/1 images, testing only pixels whose neighbourhood
// changed (image/fast_thinning.h).
ImageMatrix guo_hall_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_zero_one(image, max_iter, guo_hall_tables);
}

}  // namespace vasko

ImageMatrix guo_hall_cpp(ImageMatrix image, int max_iter) {
  return vasko::thin_by_method(vasko::guo_hall_literal, vasko::guo_hall_fast, image, max_iter);
}
