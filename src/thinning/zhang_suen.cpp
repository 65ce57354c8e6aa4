// Zhang-Suen thinning: two sub-iterations per iteration, each a parallel
// scan that marks removable pixels and then deletes them together.
//
// Zhang, T. Y. and Suen, C. Y. (1984). A fast parallel algorithm for
// thinning digital patterns. Communications of the ACM 27(3), 236-239.
#include "binding/routines.h"
#include "image/fast_thinning.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "image/thinning_frame.h"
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

// The rule of each sub-iteration on every 0/1 neighbourhood, for the fast path.
const std::array<vasko::DeletionTable, 2> zhang_suen_tables = {
    vasko::make_deletion_table(
        [](const vasko::Neighbourhood& n) { return zhang_suen_deletable(n, 0); }),
    vasko::make_deletion_table(
        [](const vasko::Neighbourhood& n) { return zhang_suen_deletable(n, 1); })};

}  // namespace

namespace vasko {

// The literal scheme: every sub-iteration clears all marks and scans the
// whole interior. The reference, and the path for images with other values.
ImageMatrix zhang_suen_literal(ImageMatrix image, int max_iter) {
  return vasko::thin_by_two_sub_iterations(image, max_iter, zhang_suen_deletable);
}

// The same result for 0/1 images, testing only pixels whose neighbourhood
// changed (image/fast_thinning.h).
ImageMatrix zhang_suen_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_zero_one(image, max_iter, zhang_suen_tables);
}

}  // namespace vasko

ImageMatrix zhang_suen_cpp(ImageMatrix image, int max_iter) {
  return vasko::thin_by_method(vasko::zhang_suen_literal, vasko::zhang_suen_fast, image, max_iter);
}
