// The 3 x 3 neighbourhood of a pixel and the quantities that several
// thinning rules compute from it. Naming and orientation: image_matrix.h.
#ifndef VASKO_IMAGE_NEIGHBOURHOOD_H
#define VASKO_IMAGE_NEIGHBOURHOOD_H

#include "image/image_matrix.h"

#include <cstdint>

namespace vasko {

// Stored values of P1 ... P9; p[0] is unused so that p[k] is Pk.
struct Neighbourhood {
  int p[10];
};

// Reads the neighbourhood of an interior pixel.
inline Neighbourhood read_neighbourhood(const CheckedImage& image, int r,
                                        int c) {
  Neighbourhood n;
  n.p[0] = 0;
  n.p[1] = image.get(r, c);
  n.p[2] = image.get(r - 1, c);
  n.p[3] = image.get(r - 1, c + 1);
  n.p[4] = image.get(r, c + 1);
  n.p[5] = image.get(r + 1, c + 1);
  n.p[6] = image.get(r + 1, c);
  n.p[7] = image.get(r + 1, c - 1);
  n.p[8] = image.get(r, c - 1);
  n.p[9] = image.get(r - 1, c - 1);
  return n;
}

// 32-bit two's-complement arithmetic that wraps on overflow, as the rules
// are defined on any stored value (R's NA is the most negative int).
inline int wrap_add(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) +
                          static_cast<std::uint32_t>(b));
}
inline int wrap_sub(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) -
                          static_cast<std::uint32_t>(b));
}
inline int wrap_mul(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) *
                          static_cast<std::uint32_t>(b));
}

// B: the wrapped sum of the eight stored neighbour values.
inline int neighbour_sum(const Neighbourhood& n) {
  int sum = 0;
  for (int k = 2; k <= 9; ++k) sum = wrap_add(sum, n.p[k]);
  return sum;
}

// A: the number of pairs P2->P3, ..., P9->P2 going exactly 0 then exactly 1.
// Any other value neither starts nor ends such a pair.
inline int zero_one_transitions(const Neighbourhood& n) {
  int count = 0;
  for (int k = 2; k <= 9; ++k) {
    const int next = (k == 9) ? n.p[2] : n.p[k + 1];
    if (n.p[k] == 0 && next == 1) ++count;
  }
  return count;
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

// The side a directional pass peels, named by the neighbour on that side:
// n.p[side] is the neighbour that must be background.
enum Side : int { north = 2, east = 4, south = 6, west = 8 };

// The frame of thinning by directional passes (Lee, OPTA). An iteration runs
// the four passes in `pass_order`; a pass marks every interior pixel holding
// exactly 1, with exactly 0 on the pass's side, that `deletable(n)`
// accepts, then deletes the marks before the next pass, so a pass sees the
// deletions of the passes before it but none of its own. The iteration
// counts as changing when any of its passes deletes.
template <typename Deletable>
ImageMatrix thin_by_directional_passes(ImageMatrix image, int max_iter,
                                       const Side (&pass_order)[4],
                                       Deletable deletable) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix result = Rcpp::clone(image);
  ImageMatrix marks = marker_matrix(nrow, ncol);
  if (max_iter <= 0) return result;

  CheckedImage working(result);
  CheckedImage marked(marks);
  int iteration = 0;
  for (;;) {
    bool changed = false;
    for (const Side side : pass_order) {
      const bool deleted = delete_in_parallel(working, marked, [&](int r, int c) {
        const Neighbourhood n = read_neighbourhood(working, r, c);
        return n.p[1] == 1 && n.p[side] == 0 && deletable(n);
      });
      if (deleted) changed = true;
    }
    if (!changed) break;
    if (++iteration == max_iter) break;
  }
  return result;
}

}  // namespace vasko

#endif  // VASKO_IMAGE_NEIGHBOURHOOD_H
