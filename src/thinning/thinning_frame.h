// The frame that the literal thinning routines share: the result copy, one
// marker matrix, and iterations until one deletes nothing or the caller's
// limit is reached. Only interior pixels are ever tested or deleted; the
// outermost rows and columns are read as neighbours.
#ifndef VASKO_THINNING_THINNING_FRAME_H
#define VASKO_THINNING_THINNING_FRAME_H

#include "image/image_matrix.h"
#include "image/neighbourhood.h"

namespace vasko {

// Runs `step` until it reports no deletion or `max_iter` (> 0) steps have
// deleted something.
template <typename Step>
void repeat_while_deleting(int max_iter, Step step) {
  int count = 0;
  while (step() && ++count != max_iter) {
  }
}

// Thins the result copy of `image`: `iteration(working, marked)` runs one
// iteration on views of the copy and of the marker matrix and says whether
// it deleted anything; then `finish(working)` runs once. max_iter <= 0
// returns the copy unchanged, without `finish`.
template <typename Iteration, typename Finish>
ImageMatrix thin_iteratively(ImageMatrix image, int max_iter,
                             Iteration iteration, Finish finish) {
  ImageMatrix result = Rcpp::clone(image);
  ImageMatrix marks = marker_matrix(image.nrow(), image.ncol());
  if (max_iter <= 0) return result;

  CheckedImage working(result);
  CheckedImage marked(marks);
  repeat_while_deleting(max_iter, [&] { return iteration(working, marked); });
  finish(working);
  return result;
}

template <typename Iteration>
ImageMatrix thin_iteratively(ImageMatrix image, int max_iter,
                             Iteration iteration) {
  return thin_iteratively(image, max_iter, iteration, [](CheckedImage&) {});
}

// Writes 0 into `working` wherever `marked` holds a mark, in storage order;
// true when anything was deleted.
inline bool delete_marked(CheckedImage& working, const CheckedImage& marked) {
  bool deleted = false;
  const R_xlen_t size = working.size();
  for (R_xlen_t k = 0; k < size; ++k) {
    if (marked.get(k) != 0) {
      working.set(k, 0);
      deleted = true;
    }
  }
  return deleted;
}

// One parallel deletion scan: marks every interior pixel for which
// deletable(r, c) holds, rows outer and columns inner, then sets all marked
// pixels to 0 together. Nothing changes during the scan, so every decision
// sees the image as it was when the scan began. True when it deleted any.
template <typename Deletable>
bool delete_in_parallel(CheckedImage& image, CheckedImage& marks,
                        Deletable deletable) {
  marks.fill(0);
  for (int r = 1; r <= image.nrow() - 2; ++r) {
    for (int c = 1; c <= image.ncol() - 2; ++c) {
      if (deletable(r, c)) marks.set(r, c, 1);
    }
  }
  return delete_marked(image, marks);
}

// Two parallel sub-iterations per iteration (Zhang–Suen, Guo–Hall): each
// marks the interior pixels that `deletable(n, sub_iteration)` accepts and
// deletes them before the next one scans. The iteration counts as changing
// when either sub-iteration deletes.
template <typename Deletable>
ImageMatrix thin_by_two_sub_iterations(ImageMatrix image, int max_iter,
                                       Deletable deletable) {
  return thin_iteratively(image, max_iter, [&](CheckedImage& working,
                                                CheckedImage& marked) {
    bool changed = false;
    for (int sub_iteration = 0; sub_iteration < 2; ++sub_iteration) {
      changed |= delete_in_parallel(working, marked, [&](int r, int c) {
        return deletable(read_neighbourhood(working, r, c), sub_iteration);
      });
    }
    return changed;
  });
}

// The side a directional pass peels, named by the neighbour on that side:
// n.p[side] is the neighbour that must be background.
enum Side : int { north = 2, east = 4, south = 6, west = 8 };

// Thinning by directional passes (Lee, OPTA). An iteration runs the four
// passes in `pass_order`; a pass marks every interior pixel holding exactly
// 1, with exactly 0 on the pass's side, that `deletable(n)` accepts, then
// deletes the marks before the next pass, so a pass sees the deletions of
// the passes before it but none of its own. The iteration counts as
// changing when any of its passes deletes.
template <typename Deletable>
ImageMatrix thin_by_directional_passes(ImageMatrix image, int max_iter,
                                       const Side (&pass_order)[4],
                                       Deletable deletable) {
  return thin_iteratively(image, max_iter, [&](CheckedImage& working,
                                                CheckedImage& marked) {
    bool changed = false;
    for (const Side side : pass_order) {
      changed |= delete_in_parallel(working, marked, [&](int r, int c) {
        const Neighbourhood n = read_neighbourhood(working, r, c);
        return n.p[1] == 1 && n.p[side] == 0 && deletable(n);
      });
    }
    return changed;
  });
}

}  // namespace vasko

#endif  // VASKO_THINNING_THINNING_FRAME_H
