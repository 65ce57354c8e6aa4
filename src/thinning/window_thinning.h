// The fast path of the parallel thinning rules that look past the pixel's
// own neighbourhood (Holt's and Hilditch's): one scan per iteration decides
// about every pixel from the image as it was when the scan began, then all
// accepted pixels are deleted together.
//
// The rules work on 64 pixels at once (thinning/bit_rows.h). A rule reads
// the 3 x 3 words around a word and a helper plane, which it defines for
// every word (Holt: the edge pixels; Hilditch: where A == 1), at the word
// itself and at a few words next to it, in the row above or below. Helper
// words are computed when first asked for and kept for the scan in a ring
// of four rows, a few kilobytes for common widths: the scan visits the
// words in row-major order.
//
// After the first scan only the words whose window holds a deletion of the
// last iteration are tested again: a decision at column c reads columns
// c - 1 ... c + 2, so a deletion reaches back two columns and forward one.
#ifndef VASKO_THINNING_WINDOW_THINNING_H
#define VASKO_THINNING_WINDOW_THINNING_H

#include "image/image_matrix.h"
#include "thinning/bit_rows.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vasko {

// Rule has:
//   static constexpr int first_row: the rows r + first_row ...
//     r + first_row + 3 decide about the pixels of row r;
//   static std::uint64_t helper(const std::uint64_t* p, R_xlen_t stride);
//   static std::uint64_t deletable(const std::uint64_t* p, R_xlen_t stride,
//                                  std::uint64_t candidates, Helper helper),
//     where helper(dr, dw) is the helper word dr rows below and dw words
//     right of p, and only the bits of `candidates` count.
template <typename Rule>
void thin_rows_by_window_rule(BitRows& pixels, int max_iter) {
  std::uint64_t* data = pixels.data();
  const R_xlen_t stride = pixels.stride();
  const R_xlen_t words = pixels.words_per_row();
  const int last_row = pixels.nrow() - 2;

  WordSet to_test(pixels.size());
  for (int r = 1; r <= last_row; ++r) {
    for (R_xlen_t w = 0; w < words; ++w) {
      const R_xlen_t i = pixels.index(r, w);
      if ((data[i] & pixels.interior_columns(w)) != 0) to_test.insert(i);
    }
  }
  // Slot (row mod 4, word) of the ring holds the helper word of one row,
  // tagged with the scan and the row.
  std::vector<std::uint64_t> helpers(static_cast<std::size_t>(4 * stride));
  std::vector<std::uint64_t> tags(static_cast<std::size_t>(4 * stride), ~std::uint64_t{0});
  std::vector<std::pair<R_xlen_t, std::uint64_t>> deleted;

  std::uint32_t scan = 0;
  int iteration = 0;
  for (;;) {
    ++scan;
    deleted.clear();
    to_test.drain([&](R_xlen_t i) {
      const int r = pixels.row_of(i);
      const R_xlen_t w = pixels.word_of(i);
      const std::uint64_t candidates = data[i] & pixels.interior_columns(w);
      if (candidates == 0) return;
      const auto helper = [&](int dr, int dw) {
        const std::uint64_t row = static_cast<std::uint64_t>(r + dr + 2);
        const std::size_t slot = static_cast<std::size_t>((row & 3) * stride + w + 1 + dw);
        const std::uint64_t tag = (static_cast<std::uint64_t>(scan) << 32) | row;
        if (tags[slot] != tag) {
          tags[slot] = tag;
          helpers[slot] = Rule::helper(data + i + dr * stride + dw, stride);
        }
        return helpers[slot];
      };
      const std::uint64_t d = Rule::deletable(data + i, stride, candidates, helper);
      if (d != 0) deleted.emplace_back(i, d);
    });
    if (deleted.empty()) break;
    for (const auto& entry : deleted) data[entry.first] &= ~entry.second;
    // A deletion in row r' lies in the windows of rows r' - first_row - 3
    // ... r' - first_row.
    for (const auto& entry : deleted) {
      const int r = pixels.row_of(entry.first);
      const R_xlen_t w = pixels.word_of(entry.first);
      const std::uint64_t d = entry.second;
      const bool left = w > 0 && (d & 3) != 0;
      const bool right = w + 1 < words && (d >> 63) != 0;
      const int from = std::max(1, r - Rule::first_row - 3);
      const int to = std::min(last_row, r - Rule::first_row);
      for (int rr = from; rr <= to; ++rr) to_test.insert_around(pixels.index(rr, w), left, right);
    }
    if (++iteration == max_iter) break;
  }
}

// The routine: the engine on 0/1 images, `literal` on any other.
template <typename Rule>
ImageMatrix thin_by_window_rule_or(ImageMatrix (*literal)(ImageMatrix, int), ImageMatrix image,
                                   int max_iter) {
  return thin_rows_or(literal, image, max_iter, thin_rows_by_window_rule<Rule>);
}

}  // namespace vasko

#endif  // VASKO_THINNING_WINDOW_THINNING_H
