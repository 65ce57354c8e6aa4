// The fast path shared by the thinning algorithms on images that hold only 0
// and 1: deletion tests looked up in 256-entry tables indexed by the
// neighbourhood code, and work limited to the pixels whose neighbourhood
// changed.
//
// The tables are built from the algorithms' own rule functions, so for 0/1
// images a lookup gives exactly what the rule gives. Each algorithm keeps its
// literal scan for images with any other value.
//
// Memory access: the fast path works on a byte copy of the image (below)
// through raw pointers, and only ever at an interior pixel or at one of its
// eight neighbours, which then lie inside the matrix. Candidates start as
// interior pixels from a scan of the interior; later ones are neighbours of
// interior pixels (so inside the matrix) that do not carry the frame flag
// set on every pixel of the outermost rows and columns, so they are interior
// again. Whole-image passes run over 0 ... size - 1 or over the interior.
#ifndef VASKO_IMAGE_FAST_THINNING_H
#define VASKO_IMAGE_FAST_THINNING_H

#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "image/thinning_frame.h"

#include <algorithm>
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

// The working copy of a 0/1 image for the fast path: one byte per pixel,
// laid out like the image (offset c * nrow + r), kept in the storage of the
// call's marker matrix (four bytes per pixel, so a quarter of it is enough).
// Bit 0 is the pixel's value; the other bits are flags of the algorithm.
// Dense bytes keep the neighbourhoods that a scan touches in cache. See the
// note on memory access at the top of this file.
class PixelBytes {
 public:
  static constexpr unsigned char value_bit = 1;
  static constexpr unsigned char frame_flag = 1 << 7;

  // Copies `image` (0/1 only) into the storage of `marks`, an integer matrix
  // of the same shape, and flags the outermost rows and columns.
  PixelBytes(const ImageMatrix& image, ImageMatrix& marks)
      : bytes_(reinterpret_cast<unsigned char*>(marks.begin())),
        nrow_(image.nrow()),
        ncol_(image.ncol()),
        size_(Rf_xlength(image)) {
    const int* source = image.begin();
    for (R_xlen_t k = 0; k < size_; ++k) {
      bytes_[k] = static_cast<unsigned char>(source[k]);
    }
    const R_xlen_t n = nrow_;
    const R_xlen_t offsets[8] = {-1, n - 1, n, n + 1, 1, 1 - n, -n, -n - 1};
    std::copy(offsets, offsets + 8, neighbour_offsets_);
    if (size_ == 0) return;
    for (int c = 0; c < ncol_; ++c) {
      bytes_[c * n] |= frame_flag;
      bytes_[c * n + n - 1] |= frame_flag;
    }
    for (int r = 0; r < nrow_; ++r) {
      bytes_[r] |= frame_flag;
      bytes_[static_cast<R_xlen_t>(ncol_ - 1) * n + r] |= frame_flag;
    }
  }

  int nrow() const { return nrow_; }
  int ncol() const { return ncol_; }
  bool has_interior() const { return nrow_ >= 3 && ncol_ >= 3; }

  // Only for interior offsets and their neighbours.
  bool is_set(R_xlen_t k) const { return (bytes_[k] & value_bit) != 0; }
  void erase(R_xlen_t k) { bytes_[k] &= static_cast<unsigned char>(~value_bit); }
  unsigned char& flags(R_xlen_t k) { return bytes_[k]; }
  unsigned char flags(R_xlen_t k) const { return bytes_[k]; }

  // The neighbourhood code of the interior pixel at offset k.
  int code(R_xlen_t k) const {
    const unsigned char* p = bytes_ + k;
    const R_xlen_t n = nrow_;
    return (p[-1] & 1) | ((p[n - 1] & 1) << 1) | ((p[n] & 1) << 2) |
           ((p[n + 1] & 1) << 3) | ((p[1] & 1) << 4) | ((p[1 - n] & 1) << 5) |
           ((p[-n] & 1) << 6) | ((p[-n - 1] & 1) << 7);
  }

  // Offsets of P2 ... P9 relative to P1.
  const R_xlen_t* neighbour_offsets() const { return neighbour_offsets_; }

  // Writes 0 into `result` wherever an interior pixel was erased.
  void write_back(ImageMatrix& result) const {
    int* target = result.begin();
    for (int c = 1; c <= ncol_ - 2; ++c) {
      const R_xlen_t column = static_cast<R_xlen_t>(c) * nrow_;
      for (int r = 1; r <= nrow_ - 2; ++r) {
        if ((bytes_[column + r] & value_bit) == 0) target[column + r] = 0;
      }
    }
  }

 private:
  unsigned char* bytes_;
  int nrow_;
  int ncol_;
  R_xlen_t size_;
  R_xlen_t neighbour_offsets_[8];
};

// A set of interior pixel offsets without repeats, marked by one flag bit in
// the pixel bytes.
class PixelSet {
 public:
  PixelSet(PixelBytes& pixels, unsigned char bit) : pixels_(&pixels), bit_(bit) {}

  unsigned char bit() const { return bit_; }
  bool contains(R_xlen_t k) const { return (pixels_->flags(k) & bit_) != 0; }
  void insert(R_xlen_t k) {
    if (!contains(k)) {
      pixels_->flags(k) |= bit_;
      members_.push_back(k);
    }
  }
  const std::vector<R_xlen_t>& members() const { return members_; }
  void clear() {
    for (R_xlen_t k : members_) pixels_->flags(k) &= static_cast<unsigned char>(~bit_);
    members_.clear();
  }

 private:
  PixelBytes* pixels_;
  unsigned char bit_;
  std::vector<R_xlen_t> members_;
};

// The interior foreground pixels that have at least one background
// neighbour: the only ones a deletion rule can remove before anything else
// is deleted, unless the rule removes pixels with code 255 (`with_full`);
// then every interior foreground pixel.
template <typename F>
void for_each_border_pixel(const PixelBytes& pixels, bool with_full, F f) {
  for (int c = 1; c <= pixels.ncol() - 2; ++c) {
    for (int r = 1; r <= pixels.nrow() - 2; ++r) {
      const R_xlen_t k = static_cast<R_xlen_t>(c) * pixels.nrow() + r;
      if (pixels.is_set(k) && (with_full || pixels.code(k) != 255)) f(k);
    }
  }
}

// The tables of the four passes of thinning by directional passes: a pass
// accepts a pixel with background on its side that `deletable` accepts.
template <typename Deletable>
std::array<DeletionTable, 4> directional_pass_tables(const Side (&pass_order)[4],
                                                     Deletable deletable) {
  std::array<DeletionTable, 4> tables;
  for (int pass = 0; pass < 4; ++pass) {
    const Side side = pass_order[pass];
    tables[pass] = make_deletion_table(
        [&](const Neighbourhood& n) { return n.p[side] == 0 && deletable(n); });
  }
  return tables;
}

// Parallel thinning in passes that take turns (two sub-iterations, or four
// directional passes), each deleting at once the pixels whose code passes
// its table, on the image as it was when the pass began; iterations stop
// when one deletes nothing or after `max_iter` iterations that deleted
// something.
//
// A pixel's test can only change when its neighbourhood does, so each pass
// tests only the pixels next to a deletion of the `Passes` passes before it
// (the last test in the same pass saw all others as they are now), plus,
// during the first iteration, the border pixels of the input. `marks` is the
// call's zero-filled marker matrix; its storage holds the pixel bytes.
template <std::size_t Passes>
void run_parallel_passes(ImageMatrix& result, ImageMatrix& marks,
                         const std::array<DeletionTable, Passes>& tables,
                         int max_iter) {
  static_assert(Passes >= 1 && Passes <= 6, "one flag bit per pass");
  if (result.nrow() < 3 || result.ncol() < 3) return;
  PixelBytes pixels(result, marks);
  bool accepts_full = false;
  for (const DeletionTable& table : tables) accepts_full = accepts_full || table[255];
  // sets[(newest + i) % Passes] holds the pixels next to the deletions of
  // the pass i + 1 passes back.
  std::vector<PixelSet> sets;
  for (std::size_t i = 0; i < Passes; ++i) sets.emplace_back(pixels, 1 << (i + 1));
  for_each_border_pixel(pixels, accepts_full, [&](R_xlen_t k) {
    for (PixelSet& set : sets) set.insert(k);
  });
  const R_xlen_t* around = pixels.neighbour_offsets();
  std::vector<R_xlen_t> deleted;
  std::size_t newest = 0;

  int iteration = 0;
  for (;;) {
    bool changed = false;
    for (std::size_t pass = 0; pass < Passes; ++pass) {
      const DeletionTable& table = tables[pass];
      deleted.clear();
      // Each pixel is tested once, in the first set that holds it.
      unsigned char seen = 0;
      for (std::size_t i = 0; i < Passes; ++i) {
        const PixelSet& set = sets[(newest + i) % Passes];
        for (R_xlen_t k : set.members()) {
          const unsigned char f = pixels.flags(k);
          if ((f & PixelBytes::value_bit) != 0 && (f & seen) == 0 &&
              table[pixels.code(k)]) {
            deleted.push_back(k);
          }
        }
        seen |= set.bit();
      }
      for (R_xlen_t k : deleted) pixels.erase(k);
      if (!deleted.empty()) changed = true;
      // The oldest set is no longer needed by any pass: it becomes the
      // newest, holding the neighbours of this pass's deletions.
      newest = (newest + Passes - 1) % Passes;
      PixelSet& fresh = sets[newest];
      fresh.clear();
      const unsigned char skip = PixelBytes::frame_flag | fresh.bit();
      for (R_xlen_t k : deleted) {
        for (int i = 0; i < 8; ++i) {
          const R_xlen_t j = k + around[i];
          const unsigned char f = pixels.flags(j);
          if ((f & PixelBytes::value_bit) != 0 && (f & skip) == 0) fresh.insert(j);
        }
      }
    }
    if (!changed) break;
    if (++iteration == max_iter) break;
  }
  pixels.write_back(result);
}

// The frame of a fast path: the result copy and the marker matrix, made as
// the literal paths make them, then the engine for the rule's tables.
template <std::size_t Passes>
ImageMatrix thin_zero_one(ImageMatrix image, int max_iter,
                          const std::array<DeletionTable, Passes>& tables) {
  ImageMatrix result = Rcpp::clone(image);
  ImageMatrix marks = marker_matrix(image.nrow(), image.ncol());
  if (max_iter > 0) run_parallel_passes(result, marks, tables, max_iter);
  return result;
}

}  // namespace vasko

#endif  // VASKO_IMAGE_FAST_THINNING_H
