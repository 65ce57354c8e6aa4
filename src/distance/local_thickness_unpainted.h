// The map of the pixels (voxels) local thickness has still to paint, shared
// by the routines for images and for volumes. A volume is painted line by
// line along its rows, its lines standing for the columns of an image.
#ifndef VASKO_DISTANCE_LOCAL_THICKNESS_UNPAINTED_H
#define VASKO_DISTANCE_LOCAL_THICKNESS_UNPAINTED_H

#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vasko {

inline int lowest_bit(std::uint64_t word) {
#if defined(__GNUC__)
  return __builtin_ctzll(word);
#else
  int bit = 0;
  while (!(word & 1)) {
    word >>= 1;
    ++bit;
  }
  return bit;
#endif
}

inline int count_bits(std::uint64_t word) {
#if defined(__GNUC__)
  return __builtin_popcountll(word);
#else
  int count = 0;
  for (; word != 0; word &= word - 1) ++count;
  return count;
#endif
}

// The pixels still to paint: one bit per pixel, in storage order, so that
// the whole map of a 2048 x 2048 image fits in 512 KB, with one bit more per
// word of them, so that a span already painted costs a read or two however
// long it is; and for each
// column the first and last row still to paint, so that a disc whose span
// in a column misses them skips that column without reading the map. Once
// nothing is left to paint, the smaller discs are not looked at at all.
class Unpainted {
 public:
  template <typename Pixel>
  Unpainted(const Pixel* pixels, int nrow, int ncol)
      : n_(nrow), bits_((static_cast<R_xlen_t>(nrow) * ncol + 63) / 64, 0),
        bounds_(ncol) {
    const R_xlen_t size = n_ * ncol;
    for (R_xlen_t k = 0; k < size; ++k) {
      bits_[k >> 6] |= std::uint64_t(pixels[k] != 0) << (k & 63);
    }
    finish(ncol);
  }

  // The same from the map itself: bit k of `bits` set for each pixel to
  // paint, in the map's order.
  Unpainted(std::vector<std::uint64_t> bits, int nrow, int ncol)
      : n_(nrow), bits_(std::move(bits)), bounds_(ncol) {
    finish(ncol);
  }

  // Calls visit(k) for every pixel still to paint.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (std::size_t w = 0; w < bits_.size(); ++w) {
      for (std::uint64_t bits = bits_[w]; bits != 0; bits &= bits - 1) {
        visit(static_cast<R_xlen_t>(w << 6) + lowest_bit(bits));
      }
    }
  }

  bool done() const { return left_ == 0; }
  // The number of pixels still to paint.
  R_xlen_t left() const { return left_; }
  // Word w of the map: bit j for pixel 64 w + j, set while it is unpainted.
  std::uint64_t word(R_xlen_t w) const { return bits_[static_cast<std::size_t>(w)]; }

  // Paints the unpainted pixels of rows top..bottom of column c (only in
  // the map when `out` is null).
  // Returns the number of pixels painted.
  R_xlen_t paint(int c, int top, int bottom, double value, double* out) {
    if (out == nullptr) return paint(c, top, bottom, [](R_xlen_t) {});
    return paint(c, top, bottom, [out, value](R_xlen_t k) { out[k] = value; });
  }

  // The same calling write(k) for each pixel k painted, k in the map's
  // order.
  template <typename Write>
  R_xlen_t paint(int c, int top, int bottom, Write&& write) {
    if (bottom < bounds_[c].first || top > bounds_[c].last) return 0;
    const R_xlen_t before = left_;
    top = std::max(top, bounds_[c].first);
    bottom = std::min(bottom, bounds_[c].last);
    const R_xlen_t first = c * n_ + top;
    const R_xlen_t last = c * n_ + bottom;
    const R_xlen_t first_word = first >> 6;
    const R_xlen_t last_word = last >> 6;
    R_xlen_t w = first_word;
    while (w <= last_word) {
      // The next word with anything to paint, 64 words at a time.
      const std::uint64_t some = summary_[w >> 6] & (~std::uint64_t(0) << (w & 63));
      if (some == 0) {
        w = ((w >> 6) + 1) << 6;
        continue;
      }
      w = ((w >> 6) << 6) + lowest_bit(some);
      if (w > last_word) break;
      std::uint64_t hit = bits_[w];
      if (w == first_word) hit &= ~std::uint64_t(0) << (first & 63);
      if (w == last_word) hit &= ~std::uint64_t(0) >> (63 - (last & 63));
      if (hit == 0) {
        ++w;
        continue;
      }
      bits_[w] &= ~hit;
      if (bits_[w] == 0) summary_[w >> 6] &= ~(std::uint64_t(1) << (w & 63));
      const R_xlen_t base = w << 6;
      while (hit != 0) {
        write(base + lowest_bit(hit));
        hit &= hit - 1;
        --left_;
      }
      ++w;
    }
    // The bounds move inwards only, so over the whole call each column's
    // map is read at most once more for them.
    if (top == bounds_[c].first) bounds_[c].first = next_in_column(c, bottom + 1);
    if (bounds_[c].first > bounds_[c].last) {
      bounds_[c].last = -1;
    } else if (bottom == bounds_[c].last) {
      bounds_[c].last = previous_in_column(c, top - 1);
    }
    return before - left_;
  }

 private:
  void finish(int ncol) {
    summary_.assign((bits_.size() + 63) / 64, 0);
    for (std::size_t w = 0; w < bits_.size(); ++w) {
      left_ += popcount(bits_[w]);
      summary_[w >> 6] |= std::uint64_t(bits_[w] != 0) << (w & 63);
    }
    for (int c = 0; c < ncol; ++c) {
      bounds_[c].first = next_in_column(c, 0);
      bounds_[c].last = previous_in_column(c, static_cast<int>(n_) - 1);
    }
  }

  static int popcount(std::uint64_t word) { return count_bits(word); }

  // The first row at or after r of column c still to paint, or nrow.
  int next_in_column(int c, int r) const {
    const R_xlen_t end = (c + 1) * n_;
    R_xlen_t k = c * n_ + r;
    while (k < end) {
      const std::uint64_t bits = bits_[k >> 6] & (~std::uint64_t(0) << (k & 63));
      if (bits != 0) return static_cast<int>(std::min(((k >> 6) << 6) + lowest_bit(bits), end) - c * n_);
      k = ((k >> 6) + 1) << 6;
    }
    return static_cast<int>(n_);
  }

  // The last row at or before r of column c still to paint, or -1.
  int previous_in_column(int c, int r) const {
    const R_xlen_t begin = c * n_;
    R_xlen_t k = begin + r;
    while (k >= begin) {
      const std::uint64_t bits = bits_[k >> 6] & (~std::uint64_t(0) >> (63 - (k & 63)));
      if (bits != 0) {
        const R_xlen_t found = ((k >> 6) << 6) + 63 - leading_zeros(bits);
        return found < begin ? -1 : static_cast<int>(found - begin);
      }
      k = ((k >> 6) << 6) - 1;
    }
    return -1;
  }

  static int leading_zeros(std::uint64_t word) {
#if defined(__GNUC__)
    return __builtin_clzll(word);
#else
    int zeros = 0;
    for (std::uint64_t top = std::uint64_t(1) << 63; !(word & top); top >>= 1) ++zeros;
    return zeros;
#endif
  }

  R_xlen_t n_;
  std::vector<std::uint64_t> bits_;
  // Bit w set while word w of bits_ has a pixel to paint.
  std::vector<std::uint64_t> summary_;
  // For each column the first and last row still to paint, side by side
  // so that a span that misses them costs one read.
  struct Bounds {
    int first;
    int last;
  };
  std::vector<Bounds> bounds_;
  R_xlen_t left_ = 0;
};

}  // namespace vasko

#endif  // VASKO_DISTANCE_LOCAL_THICKNESS_UNPAINTED_H
