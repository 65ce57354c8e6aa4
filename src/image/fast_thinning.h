// The fast path shared by the thinning algorithms on images that hold only 0
// and 1: deletion tests looked up in 256-entry tables indexed by the
// neighbourhood code, and work limited to the pixels whose neighbourhood
// changed.
//
// The tables are built from the algorithms' own rule functions, so for 0/1
// images a lookup gives exactly what the rule gives. Each algorithm keeps its
// literal scan for images with any other value.
//
// Memory access: the fast path reads and writes the pixel data through raw
// pointers, and only ever at an interior pixel or at one of its eight
// neighbours. Every offset that enters a candidate list is checked to be an
// interior pixel (1 <= r <= nrow - 2, 1 <= c <= ncol - 2) when it is added,
// so each of those nine offsets lies inside the matrix by construction.
#ifndef VASKO_IMAGE_FAST_THINNING_H
#define VASKO_IMAGE_FAST_THINNING_H

#include "image/image_matrix.h"
#include "image/neighbourhood.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vasko {

// One entry per neighbourhood code: bit k - 2 of the code is Pk, k = 2 ... 9.
using DeletionTable = std::array<bool, 256>;

// The neighbourhood of a foreground pixel whose neighbours are the bits of
// `code`, as the rule functions see it.
inline Neighbourhood neighbourhood_of_code(int code) {
  Neighbourhood n;
  n.p[0] = 0;
  n.p[1] = 1;
  for (int k = 2; k <= 9; ++k) n.p[k] = (code >> (k - 2)) & 1;
  return n;
}

// Tabulates `rule(neighbourhood)` for every code.
template <typename Rule>
DeletionTable make_deletion_table(Rule rule) {
  DeletionTable table{};
  for (int code = 0; code < 256; ++code) {
    table[code] = rule(neighbourhood_of_code(code));
  }
  return table;
}

// True when every element is 0 or 1: only then may the fast path run.
inline bool holds_only_zero_one(const ImageMatrix& image) {
  const int* data = image.begin();
  const R_xlen_t size = Rf_xlength(image);
  for (R_xlen_t k = 0; k < size; ++k) {
    if (static_cast<unsigned int>(data[k]) > 1u) return false;
  }
  return true;
}

// Raw view on a 0/1 image for the fast path; see the note on memory access
// at the top of this file.
class InteriorPixels {
 public:
  explicit InteriorPixels(ImageMatrix& image)
      : data_(image.begin()), nrow_(image.nrow()), ncol_(image.ncol()) {}

  int nrow() const { return nrow_; }
  int ncol() const { return ncol_; }

  bool is_interior(int r, int c) const {
    return r >= 1 && r <= nrow_ - 2 && c >= 1 && c <= ncol_ - 2;
  }

  // Only for interior offsets.
  int value(R_xlen_t k) const { return data_[k]; }
  void erase(R_xlen_t k) { data_[k] = 0; }

  // The neighbourhood code of the interior pixel at offset k.
  int code(R_xlen_t k) const {
    const int* p = data_ + k;
    const R_xlen_t n = nrow_;
    return p[-1] | (p[n - 1] << 1) | (p[n] << 2) | (p[n + 1] << 3) |
           (p[1] << 4) | (p[1 - n] << 5) | (p[-n] << 6) | (p[-n - 1] << 7);
  }

  // Calls f(offset) for the interior neighbours of the interior offset k.
  template <typename F>
  void for_each_interior_neighbour(R_xlen_t k, F f) const {
    const int r = static_cast<int>(k % nrow_);
    const int c = static_cast<int>(k / nrow_);
    for (int dc = -1; dc <= 1; ++dc) {
      for (int dr = -1; dr <= 1; ++dr) {
        if ((dr != 0 || dc != 0) && is_interior(r + dr, c + dc)) {
          f(k + static_cast<R_xlen_t>(dc) * nrow_ + dr);
        }
      }
    }
  }

 private:
  int* data_;
  int nrow_;
  int ncol_;
};

// A set of interior pixel offsets without repeats, using one flag bit per
// pixel in a marker matrix (the bit is cleared again when the set is
// emptied, so the matrix is all 0 between uses).
class PixelSet {
 public:
  PixelSet(ImageMatrix& flags, int bit) : flags_(flags.begin()), bit_(1 << bit) {}

  // True when k was not in the set yet.
  bool insert(R_xlen_t k) {
    if ((flags_[k] & bit_) != 0) return false;
    flags_[k] |= bit_;
    members_.push_back(k);
    return true;
  }
  const std::vector<R_xlen_t>& members() const { return members_; }
  void clear() {
    for (R_xlen_t k : members_) flags_[k] &= ~bit_;
    members_.clear();
  }

 private:
  int* flags_;
  int bit_;
  std::vector<R_xlen_t> members_;
};

// The interior foreground pixels that have at least one background
// neighbour: the only ones a deletion rule can remove before anything else
// is deleted, unless the rule removes pixels with code 255 (`with_full`);
// then every interior foreground pixel.
inline std::vector<R_xlen_t> border_pixels(const InteriorPixels& image,
                                           bool with_full) {
  std::vector<R_xlen_t> border;
  for (int c = 1; c <= image.ncol() - 2; ++c) {
    for (int r = 1; r <= image.nrow() - 2; ++r) {
      const R_xlen_t k = static_cast<R_xlen_t>(c) * image.nrow() + r;
      if (image.value(k) == 1 && (with_full || image.code(k) != 255)) {
        border.push_back(k);
      }
    }
  }
  return border;
}

// Parallel thinning in two alternating sub-iterations, each deleting at once
// the pixels whose code passes its table, on the image as it was when the
// sub-iteration began; iterations stop when one deletes nothing or after
// `max_iter` iterations that deleted something.
//
// A pixel's test can only change when its neighbourhood does, so the
// sub-iteration with parity s tests only the pixels next to a deletion of
// the two sub-iterations before it, plus, the first time, the border pixels
// of the input.
inline void run_two_subiteration_thinning(ImageMatrix& result, ImageMatrix& flags,
                                          const DeletionTable (&tables)[2],
                                          int max_iter) {
  InteriorPixels image(result);
  if (image.nrow() < 3 || image.ncol() < 3) return;
  // Pixels next to the deletions of the previous and of the one before.
  PixelSet recent(flags, 0);
  PixelSet earlier(flags, 1);
  for (R_xlen_t k : border_pixels(image, tables[0][255] || tables[1][255])) {
    recent.insert(k);
    earlier.insert(k);
  }
  PixelSet tested(flags, 2);
  std::vector<R_xlen_t> deleted;

  int iteration = 0;
  for (;;) {
    bool changed = false;
    for (int sub_iteration = 0; sub_iteration < 2; ++sub_iteration) {
      const DeletionTable& table = tables[sub_iteration];
      deleted.clear();
      for (const PixelSet* set : {&recent, &earlier}) {
        for (R_xlen_t k : set->members()) {
          if (image.value(k) != 1) continue;
          if (tested.insert(k) && table[image.code(k)]) deleted.push_back(k);
        }
      }
      tested.clear();
      for (R_xlen_t k : deleted) image.erase(k);
      if (!deleted.empty()) changed = true;
      // The sets move on by one sub-iteration.
      std::swap(recent, earlier);
      recent.clear();
      for (R_xlen_t k : deleted) {
        image.for_each_interior_neighbour(k, [&](R_xlen_t j) {
          if (image.value(j) == 1) recent.insert(j);
        });
      }
    }
    if (!changed) break;
    if (++iteration == max_iter) break;
  }
  recent.clear();
  earlier.clear();
}

}  // namespace vasko

#endif  // VASKO_IMAGE_FAST_THINNING_H
