// The byte-per-pixel fast path of the window-rule thinning algorithms and
// K3M on images that hold only 0 and 1: deletion tests looked up in tables
// indexed by the neighbourhood code, and work limited to the pixels whose
// neighbourhood changed. (The 3 x 3 parallel methods have a bit-parallel
// engine of their own: thinning/parallel_tiles.h.)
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

// Deletion rules that read a 4 x 4 window (Holt's and Hilditch's
// look-ahead at their neighbours' own tests): the window covers rows
// r + row_offset ... r + row_offset + 3 and columns c + column_offset ...
// c + column_offset + 3 of the pixel C at (r, c), and bit j * 4 + i of its
// code holds the pixel in row i and column j of the window, 0 where that
// lies outside the matrix. The offsets are -1 or -2, so every window row and
// column other than the outermost two is an interior pixel's neighbour.
struct WindowTable {
  int row_offset = -1;
  int column_offset = -1;
  std::vector<unsigned char> deletable;
  // Whether some accepted window has all eight neighbours of C set; if not,
  // only pixels next to background can be deleted before anything else is.
  bool accepts_full_core = false;
};

// Tabulates rule(image, r, c) on every 0/1 window, evaluated by the rule
// itself on a 4 x 4 image holding the window. Needs an R matrix, so it is
// built on the first call that needs it, not at load.
template <typename Rule>
WindowTable make_window_table(int row_offset, int column_offset, Rule rule) {
  WindowTable t;
  t.row_offset = row_offset;
  t.column_offset = column_offset;
  t.deletable.assign(1 << 16, 0);
  ImageMatrix window = marker_matrix(4, 4);
  CheckedImage view(window);
  const int r = -row_offset;
  const int c = -column_offset;
  int core = 0;
  for (int dc = -1; dc <= 1; ++dc) {
    for (int dr = -1; dr <= 1; ++dr) core |= 1 << ((c + dc) * 4 + r + dr);
  }
  for (int code = 0; code < (1 << 16); ++code) {
    for (int bit = 0; bit < 16; ++bit) view.set(bit % 4, bit / 4, (code >> bit) & 1);
    const bool deletable = rule(view, r, c);
    t.deletable[code] = deletable;
    if (deletable && (code & core) == core) t.accepts_full_core = true;
  }
  return t;
}

// Flags of the window engine in the pixel bytes: which interior pixels lie
// on the first or last interior row or column, where a window reaches past
// the matrix.
constexpr unsigned char first_row_flag = 1 << 3;
constexpr unsigned char last_row_flag = 1 << 4;
constexpr unsigned char first_column_flag = 1 << 5;
constexpr unsigned char last_column_flag = 1 << 6;

inline void flag_window_edges(PixelBytes& pixels) {
  const int nrow = pixels.nrow();
  const int ncol = pixels.ncol();
  const R_xlen_t n = nrow;
  for (int c = 1; c <= ncol - 2; ++c) {
    pixels.flags(c * n + 1) |= first_row_flag;
    pixels.flags(c * n + nrow - 2) |= last_row_flag;
  }
  for (int r = 1; r <= nrow - 2; ++r) {
    pixels.flags(n + r) |= first_column_flag;
    pixels.flags(static_cast<R_xlen_t>(ncol - 2) * n + r) |= last_column_flag;
  }
}

// The window code of the interior pixel at k. A window row two away from C
// is read only when the pixel is not on the first (or last) interior row,
// and likewise for columns, so every read lies inside the matrix.
inline int window_code(const PixelBytes& pixels, const WindowTable& table,
                       R_xlen_t k) {
  const R_xlen_t n = pixels.nrow();
  const unsigned char centre = pixels.flags(k);
  int first_row = table.row_offset;
  int last_row = table.row_offset + 3;
  int first_column = table.column_offset;
  int last_column = table.column_offset + 3;
  if (first_row == -2 && (centre & first_row_flag)) first_row = -1;
  if (last_row == 2 && (centre & last_row_flag)) last_row = 1;
  if (first_column == -2 && (centre & first_column_flag)) first_column = -1;
  if (last_column == 2 && (centre & last_column_flag)) last_column = 1;
  int code = 0;
  for (int dc = first_column; dc <= last_column; ++dc) {
    for (int dr = first_row; dr <= last_row; ++dr) {
      if (pixels.is_set(k + dc * n + dr)) {
        code |= 1 << ((dc - table.column_offset) * 4 + dr - table.row_offset);
      }
    }
  }
  return code;
}

// Parallel thinning with one scan per iteration and a window rule: all
// accepted pixels are deleted together; iterations stop when one deletes
// nothing or after `max_iter` iterations. After the first scan only pixels
// whose window holds a deletion of the previous iteration are tested again.
inline void run_window_thinning(ImageMatrix& result, ImageMatrix& marks,
                                const WindowTable& table, int max_iter) {
  const int nrow = result.nrow();
  const int ncol = result.ncol();
  if (nrow < 3 || ncol < 3) return;
  PixelBytes pixels(result, marks);
  flag_window_edges(pixels);
  PixelSet candidates(pixels, 1 << 1);
  for_each_border_pixel(pixels, table.accepts_full_core,
                        [&](R_xlen_t k) { candidates.insert(k); });
  std::vector<R_xlen_t> deleted;

  int iteration = 0;
  for (;;) {
    deleted.clear();
    for (R_xlen_t k : candidates.members()) {
      if (pixels.is_set(k) && table.deletable[window_code(pixels, table, k)]) {
        deleted.push_back(k);
      }
    }
    if (deleted.empty()) break;
    for (R_xlen_t k : deleted) pixels.erase(k);
    candidates.clear();
    // A deletion at (r, c) lies in the windows of the pixels at
    // (r - row_offset - 3 ... r - row_offset, likewise for columns).
    for (R_xlen_t k : deleted) {
      const int r = static_cast<int>(k % nrow);
      const int c = static_cast<int>(k / nrow);
      for (int cc = c - table.column_offset - 3; cc <= c - table.column_offset; ++cc) {
        if (cc < 1 || cc > ncol - 2) continue;
        for (int rr = r - table.row_offset - 3; rr <= r - table.row_offset; ++rr) {
          if (rr < 1 || rr > nrow - 2) continue;
          const R_xlen_t j = static_cast<R_xlen_t>(cc) * nrow + rr;
          if (pixels.is_set(j)) candidates.insert(j);
        }
      }
    }
    if (++iteration == max_iter) break;
  }
  pixels.write_back(result);
}

// The frame of the window engine's fast path: the result copy and the
// marker matrix, made as the literal paths make them, then the engine.
inline ImageMatrix thin_zero_one(ImageMatrix image, int max_iter,
                                 const WindowTable& table) {
  ImageMatrix result = Rcpp::clone(image);
  ImageMatrix marks = marker_matrix(image.nrow(), image.ncol());
  if (max_iter > 0) run_window_thinning(result, marks, table, max_iter);
  return result;
}

}  // namespace vasko

#endif  // VASKO_IMAGE_FAST_THINNING_H
