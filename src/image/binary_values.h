// Whether the values of an integer or logical matrix, read as they stand,
// make a binary image in the package's sense: no NA, and only 0 and 1 or
// only 0 and 255 (both 1 and 255 is not binary).
//
// Kept as the bitwise or of all values and the bitwise and of the non-zero
// ones, two bit operations a pixel and no branch, so that a pass which
// reads the pixels anyway can tell at memory speed. With `any` the or and
// `foreground` the and:
// - any <= 1 exactly when every value is 0 or 1 (NA, INT_MIN, and every
//   negative value set the sign bit);
// - any == 255 says every value lies in 0 ... 255, and foreground == 255
//   then says every non-zero value has all of 255's bits: it is 255.
#ifndef VASKO_IMAGE_BINARY_VALUES_H
#define VASKO_IMAGE_BINARY_VALUES_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vasko {

class BinaryValues {
 public:
  void add(int value) {
    const unsigned bits = static_cast<unsigned>(value);
    any_ |= bits;
    // All ones for a 0, which leaves the and as it is.
    foreground_ &= bits | (0u - static_cast<unsigned>(value == 0));
  }

#if defined(__SSE2__)
  // Four values and the mask of those among them that are 0 (all bits set
  // in a lane whose value is 0), as a pass finding the background has it.
  void add(__m128i values, __m128i zero_mask) {
    any_lanes_ = _mm_or_si128(any_lanes_, values);
    foreground_lanes_ = _mm_and_si128(foreground_lanes_, _mm_or_si128(values, zero_mask));
  }
#endif

  // True while every value added so far fits; an empty image is binary.
  bool binary() const {
    unsigned any = any_;
    unsigned foreground = foreground_;
#if defined(__SSE2__)
    alignas(16) unsigned any_lanes[4], foreground_lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(any_lanes), any_lanes_);
    _mm_store_si128(reinterpret_cast<__m128i*>(foreground_lanes), foreground_lanes_);
    for (int j = 0; j < 4; ++j) {
      any |= any_lanes[j];
      foreground &= foreground_lanes[j];
    }
#endif
    return any <= 1u || (any == 255u && foreground == 255u);
  }

 private:
  unsigned any_ = 0;
  unsigned foreground_ = ~0u;
#if defined(__SSE2__)
  __m128i any_lanes_ = _mm_setzero_si128();
  __m128i foreground_lanes_ = _mm_set1_epi32(-1);
#endif
};

// For the passes that take the same code with and without the check: adds
// nothing and always fits, so that the compiler drops every call.
struct NoValueCheck {
  void add(int) {}
#if defined(__SSE2__)
  void add(__m128i, __m128i) {}
#endif
  bool binary() const { return true; }
};

}  // namespace vasko

#endif  // VASKO_IMAGE_BINARY_VALUES_H
