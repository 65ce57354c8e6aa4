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

}  // namespace vasko

#endif  // VASKO_IMAGE_NEIGHBOURHOOD_H
