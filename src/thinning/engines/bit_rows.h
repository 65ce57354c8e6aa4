// A 0/1 image packed 64 pixels to a word along its rows, for K3M's thinning
// engine, whose row-major scans delete at once. Bit j of word w in row r is
// the pixel (r, 64 w + j), so the west neighbour of a bit is the next lower
// bit and a row-major scan is a walk through the words in memory order.
//
// Every row has one zero word before its first and after its last word, and
// two zero rows lie above the first and below the last row: a plane of
// neighbours is read from the 3 x 3 words around a word without a bounds
// test, and positions outside the matrix read as 0. Bits past the last
// column of a row's last word stay 0.
//
// Packing reads R's column-major storage in order, 64 rows of a column to a
// word, and turns each 64 x 64 block into row words with a bit transpose;
// writing the result runs the same way back, so both are one sequential pass
// over the pixels.
#ifndef VASKO_THINNING_ENGINES_BIT_ROWS_H
#define VASKO_THINNING_ENGINES_BIT_ROWS_H

#include "image/image_matrix.h"

#include <cstdint>
#include <vector>

namespace vasko {

class BitRows {
 public:
  // Packs `image`; the words stand for it only if holds_only_zero_one().
  // With `whole_image`, every pixel may change (the zero words around the
  // image stand for a background outside it); otherwise only the interior.
  explicit BitRows(const ImageMatrix& image, bool whole_image = false);

  bool holds_only_zero_one() const { return zero_one_; }

  int nrow() const { return nrow_; }
  int ncol() const { return ncol_; }
  bool has_interior() const { return nrow_ >= 3 && ncol_ >= 3; }
  // Words of one row, and the distance between two rows in words.
  R_xlen_t words_per_row() const { return words_per_row_; }
  R_xlen_t stride() const { return stride_; }

  // The index of word w of row r; rows -2 ... nrow + 1 and words
  // -1 ... words_per_row() are valid.
  R_xlen_t index(int r, R_xlen_t w) const { return (r + 2) * stride_ + w + 1; }
  int row_of(R_xlen_t i) const { return static_cast<int>(padded_row_of(i)) - 2; }
  R_xlen_t word_of(R_xlen_t i) const { return i - padded_row_of(i) * stride_ - 1; }
  R_xlen_t size() const { return static_cast<R_xlen_t>(words_.size()); }

  std::uint64_t* data() { return words_.data(); }
  const std::uint64_t* data() const { return words_.data(); }

  // The bits of word w that hold columns whose pixels may change
  // (1 ... ncol - 2, or all of them with `whole_image`), and the first and
  // last row of such pixels.
  std::uint64_t interior_columns(R_xlen_t w) const { return interior_columns_[w]; }
  int first_interior_row() const { return first_row_; }
  int last_interior_row() const { return last_row_; }
  // The bits of the word at index i whose pixels may change: none in the
  // zero words around the image.
  std::uint64_t movable(R_xlen_t i) const {
    if (whole_image_) return ~std::uint64_t{0};
    if (i < first_movable_ || i > last_movable_) return 0;
    const R_xlen_t w = word_of(i);
    return w < 0 || w >= words_per_row_ ? 0 : interior_columns_[w];
  }

  // A new integer matrix with the attributes of `like` holding these pixels.
  ImageMatrix to_image(const ImageMatrix& like) const;

 private:
  int nrow_;
  int ncol_;
  int first_row_;
  int last_row_;
  bool zero_one_ = true;
  bool whole_image_;
  R_xlen_t first_movable_ = 0;
  R_xlen_t last_movable_ = -1;
  // i / stride_ without a division instruction in the engines' inner
  // loops: the rounded quotient is off by at most one.
  R_xlen_t padded_row_of(R_xlen_t i) const {
    R_xlen_t q = static_cast<R_xlen_t>(static_cast<double>(i) * inverse_stride_);
    if (q * stride_ > i) --q;
    if ((q + 1) * stride_ <= i) ++q;
    return q;
  }

  R_xlen_t words_per_row_;
  R_xlen_t stride_;
  double inverse_stride_;
  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> interior_columns_;
};

// What a thinning routine on row words does: pack `image` in one read and,
// if it holds only 0 and 1, run engine(pixels, max_iter) on the words and
// write them out; otherwise run the literal path. This gives what the
// method's literal path gives, with one read of the image less than testing
// the values first.
template <typename Engine>
ImageMatrix thin_rows_or(ImageMatrix (*literal)(ImageMatrix, int), ImageMatrix image,
                         int max_iter, Engine engine) {
  // Without iterations or interior pixels every method returns the copy.
  if (max_iter <= 0 || image.nrow() < 3 || image.ncol() < 3) return Rcpp::clone(image);
  BitRows pixels(image);
  if (!pixels.holds_only_zero_one()) return literal(image, max_iter);
  engine(pixels, max_iter);
  return pixels.to_image(image);
}

// A set of word indices, one bit each, visited in increasing order: the
// words an engine still has to test.
class WordSet {
 public:
  // One word more than the members need, for the end of a run.
  explicit WordSet(R_xlen_t size) : bits_((size + 63) / 64 + 1, 0) {}

  void insert(R_xlen_t i) { bits_[i >> 6] |= std::uint64_t{1} << (i & 63); }
  // Inserts i if `yes`, without a branch: where the test goes either way
  // at random, a store that may change nothing costs less than a miss.
  void insert_if(R_xlen_t i, bool yes) {
    bits_[i >> 6] |= static_cast<std::uint64_t>(yes) << (i & 63);
  }
  // Inserts i - 1 (if `before`), i and i + 1 (if `after`).
  void insert_around(R_xlen_t i, bool before, bool after) {
    const R_xlen_t first = before ? i - 1 : i;
    const std::uint64_t run = after ? (i - first == 1 ? 7 : 3) : (i - first == 1 ? 3 : 1);
    const int shift = static_cast<int>(first & 63);
    bits_[first >> 6] |= run << shift;
    // The part of the run that falls into the next word of the set.
    if (shift > 61 && (run >> (64 - shift)) != 0) bits_[(first >> 6) + 1] |= run >> (64 - shift);
  }
  // Inserts first + k for each bit k set in run (0 ... 7), without a branch.
  void insert_run(R_xlen_t first, std::uint64_t run) {
    const int shift = static_cast<int>(first & 63);
    bits_[first >> 6] |= run << shift;
    // The part of the run that falls into the next word of the set.
    bits_[(first >> 6) + 1] |= (run >> 1) >> (63 - shift);
  }
  // Inserts 64 k + j for each bit j set in bits.
  void insert_bits(std::size_t k, std::uint64_t bits) { bits_[k] |= bits; }
  void erase(R_xlen_t i) { bits_[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  bool contains(R_xlen_t i) const { return (bits_[i >> 6] >> (i & 63)) & 1; }

  // Calls f(i) on each member in increasing order and empties the set. A
  // member inserted during the walk above the current one is visited too;
  // one inserted below it stays for the next walk.
  template <typename F>
  void drain(F f) {
    const std::size_t n = bits_.size();
    for (std::size_t k = 0; k < n; ++k) {
      while (bits_[k] != 0) {
        const int bit = __builtin_ctzll(bits_[k]);
        bits_[k] &= bits_[k] - 1;
        f(static_cast<R_xlen_t>(k) * 64 + bit);
      }
    }
  }

  // Calls f(i) on each member in increasing order; the set is kept. f may
  // erase i, and a member inserted during the walk above the current one
  // is visited too.
  template <typename F>
  void for_each_live(F f) {
    const std::size_t n = bits_.size();
    for (std::size_t k = 0; k < n; ++k) {
      std::uint64_t ahead = ~std::uint64_t{0};
      std::uint64_t b;
      while ((b = bits_[k] & ahead) != 0) {
        const int bit = __builtin_ctzll(b);
        ahead = bit == 63 ? 0 : ~std::uint64_t{0} << (bit + 1);
        f(static_cast<R_xlen_t>(k) * 64 + bit);
      }
    }
  }

  // Calls f(i) on each member in increasing order; the set is kept.
  template <typename F>
  void for_each(F f) const {
    const std::size_t n = bits_.size();
    for (std::size_t k = 0; k < n; ++k) {
      std::uint64_t b = bits_[k];
      while (b != 0) {
        const int bit = __builtin_ctzll(b);
        b &= b - 1;
        f(static_cast<R_xlen_t>(k) * 64 + bit);
      }
    }
  }

 private:
  std::vector<std::uint64_t> bits_;
};

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_BIT_ROWS_H
