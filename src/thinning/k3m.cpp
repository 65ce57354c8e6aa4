// K3M thinning: each iteration marks the border of the current foreground
// (phase 0), then five phases delete marked border pixels whose
// neighbourhood code is in a growing list of patterns. A final phase then
// trims what is left to one pixel width. Every decision is one lookup of
// the 8-bit neighbourhood code in a table built when the library loads.
//
// Saeed, K., Tabedzki, M., Rybnik, M. and Adamski, M. (2010). K3M: a
// universal algorithm for image skeletonization and a review of thinning
// techniques. International Journal of Applied Mathematics and Computer
// Science 20(2), 317-335.
#include "binding/routines.h"
#include "image/image_matrix.h"
#include "thinning/thinning_frame.h"
#include "thinning/engines/background_border.h"
#include "thinning/engines/k3m_rows.h"
#include "thinning/thinning_methods.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Neighbourhood code: one bit per neighbour, the pixel itself left out.
//
//        c-1   c    c+1
//   r-1  128    1    2
//   r     64    .    4
//   r+1   32   16    8
//
// A neighbour sets its bit when it is not 0, so a value other than 0 and 1
// (2, -1, NA) counts as foreground that is never deleted, and the code
// always lies in 0 ... 255: no table is ever read outside its entries.
int k3m_weight(const vasko::CheckedImage& image, int r, int c) {
  int weight = 0;
  if (image.get(r - 1, c) != 0) weight |= 1;
  if (image.get(r - 1, c + 1) != 0) weight |= 2;
  if (image.get(r, c + 1) != 0) weight |= 4;
  if (image.get(r + 1, c + 1) != 0) weight |= 8;
  if (image.get(r + 1, c) != 0) weight |= 16;
  if (image.get(r + 1, c - 1) != 0) weight |= 32;
  if (image.get(r, c - 1) != 0) weight |= 64;
  if (image.get(r - 1, c - 1) != 0) weight |= 128;
  return weight;
}

using vasko::K3mTable;

K3mTable k3m_table(std::initializer_list<int> weights) {
  K3mTable table{};
  for (int w : weights) table[w] = true;
  return table;
}

// Border pixels: codes whose foreground neighbours form one run of 2 to 7
// round the pixel.
const K3mTable k3m_border_table = k3m_table({
    3,   6,   7,   12,  14,  15,  24,  28,  30,  31,  48,  56,
    60,  62,  63,  96,  112, 120, 124, 126, 127, 129, 131, 135,
    143, 159, 191, 192, 193, 195, 199, 207, 223, 224, 225, 227,
    231, 239, 240, 241, 243, 247, 248, 249, 251, 252, 253, 254});

// Phase k deletes a border pixel whose neighbours form one run of 3 to k + 2;
// each list holds the previous one. Phase 5 leaves out 127 and 223.
// Phase 1 is k3m_phase_tables[0].
const std::array<K3mTable, 5> k3m_phase_tables = {
    k3m_table({7, 14, 28, 56, 112, 131, 193, 224}),
    k3m_table({7, 14, 15, 28, 30, 56, 60, 112, 120, 131, 135, 193, 195, 224,
               225, 240}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  112, 120, 124,
               131, 135, 143, 193, 195, 199, 224, 225, 227, 240, 241, 248}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  63,  112,
               120, 124, 126, 131, 135, 143, 159, 193, 195, 199, 207,
               224, 225, 227, 231, 240, 241, 243, 248, 249, 252}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  63,
               112, 120, 124, 126, 131, 135, 143, 159, 191, 193,
               195, 199, 207, 224, 225, 227, 231, 239, 240, 241,
               243, 247, 248, 249, 251, 252, 253, 254})};

// The final phase deletes by the border list itself.
const K3mTable k3m_final_table = k3m_border_table;

// The window tables of the row-word engine, built from the lists above.
const vasko::K3mWindowTables k3m_windows(k3m_border_table, k3m_phase_tables);

// The row-word engine with this rule's tables.
void k3m_on_rows(vasko::BitRows& pixels, int max_iter) {
  vasko::k3m_rows(pixels, max_iter, k3m_windows);
}

}  // namespace

namespace vasko {

// The literal scans: the reference, and the path for images with other
// values.
ImageMatrix k3m_literal(ImageMatrix image, int max_iter) {
  // Deletions are written at once, so pixels later in the same scan (to the
  // east, and in the rows below) see them in their code.
  const auto iteration = [](vasko::CheckedImage& working, vasko::CheckedImage& border) {
    const int nrow = working.nrow();
    const int ncol = working.ncol();
    border.fill(0);
    for (int r = 1; r <= nrow - 2; ++r) {
      for (int c = 1; c <= ncol - 2; ++c) {
        if (working.get(r, c) == 1 &&
            k3m_border_table[k3m_weight(working, r, c)]) {
          border.set(r, c, 1);
        }
      }
    }
    // The marks stay as phase 0 left them: a pixel exposed by a deletion
    // waits for the next iteration's phase 0.
    bool changed = false;
    for (int phase = 1; phase <= 5; ++phase) {
      const K3mTable& deletable = k3m_phase_tables[phase - 1];
      for (int r = 1; r <= nrow - 2; ++r) {
        for (int c = 1; c <= ncol - 2; ++c) {
          if (border.get(r, c) != 0 && working.get(r, c) == 1 &&
              deletable[k3m_weight(working, r, c)]) {
            working.set(r, c, 0);
            changed = true;
          }
        }
      }
    }
    return changed;
  };
  // One-pixel width: its own budget of max_iter passes, marks ignored.
  const auto final_phase = [max_iter](vasko::CheckedImage& working) {
    vasko::repeat_while_deleting(max_iter, [&] {
      bool changed = false;
      for (int r = 1; r <= working.nrow() - 2; ++r) {
        for (int c = 1; c <= working.ncol() - 2; ++c) {
          if (working.get(r, c) == 1 &&
              k3m_final_table[k3m_weight(working, r, c)]) {
            working.set(r, c, 0);
            changed = true;
          }
        }
      }
      return changed;
    });
  };
  return vasko::thin_iteratively(image, max_iter, iteration, final_phase);
}

// The same result for 0/1 images, 64 pixels of a row at a time
// (thinning/engines/k3m_rows.h).
ImageMatrix k3m_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_rows_or(vasko::k3m_literal, image, max_iter, k3m_on_rows);
}

// The fast path with either border where the image holds only 0 and 1
// (thinning/engines/background_border.h): with the background, the zero words
// around the image stand for it.
std::optional<ImageMatrix> k3m_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  vasko::BitRows pixels(image, border == TileBorder::background);
  if (!pixels.holds_only_zero_one()) return std::nullopt;
  if (max_iter > 0 && pixels.first_interior_row() <= pixels.last_interior_row()) {
    k3m_on_rows(pixels, max_iter);
  }
  return pixels.to_image(image);
}

// The border list, the five phase lists and the final list on every code,
// as the literal path looks them up ("literal") and as the row-word formula
// of the fast path computes them ("tiles"), for the tests. Element
// (code + 1, rule + 1) is true when the list holds the code; rules 0 and 6
// (border and final) share the border formula.
Rcpp::List k3m_rule_tables() {
  constexpr int rules = 7;
  Rcpp::LogicalMatrix from_lists(256, rules);
  Rcpp::LogicalMatrix from_words(256, rules);
  for (int code = 0; code < 256; ++code) {
    for (int rule = 0; rule < rules; ++rule) {
      const K3mTable& table = rule == 0   ? k3m_border_table
                              : rule == 6 ? k3m_final_table
                                          : k3m_phase_tables[rule - 1];
      from_lists(code, rule) = table[code];
    }
    // The pixel at bit 0 of the middle word of three rows of three words;
    // its west neighbour is bit 63 of the word before.
    std::uint64_t words[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int at[8][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1},
                          {2, 1, 0}, {2, 0, 63}, {1, 0, 63}, {0, 0, 63}};
    for (int k = 0; k < 8; ++k) {
      if ((code >> k) & 1) words[3 * at[k][0] + at[k][1]] |= std::uint64_t{1} << at[k][2];
    }
    words[4] |= 1;
    const bool west_set = (code >> 6) & 1;
    const K3mCodes codes = k3m_codes(words + 4, 3);
    for (int rule = 0; rule < rules; ++rule) {
      const int formula = rule == 6 ? k3m_border_rule : rule;
      from_words(code, rule) =
          ((west_set ? codes.accepted_set(formula) : codes.accepted_clear(formula)) & 1) != 0;
    }
  }
  return Rcpp::List::create(Rcpp::Named("literal") = from_lists,
                            Rcpp::Named("tiles") = from_words);
}

}  // namespace vasko

// The fast path finds out while packing whether the image holds only 0 and
// 1, and hands any other image to the literal path itself.
ImageMatrix k3m_cpp(ImageMatrix image, int max_iter) {
  return vasko::k3m_fast(image, max_iter);
}
