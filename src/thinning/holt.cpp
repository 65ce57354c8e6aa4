// Holt thinning: one parallel scan per iteration. An edge pixel is deleted
// unless the edge status of its east, south and south-east neighbours shows
// that removing it would break the shape or erase a two-pixel-thick line
// entirely; all deletions of the scan happen together. No staircase removal
// follows the iterations.
//
// Holt, C. M., Stewart, A., Clint, M. and Perrott, R. H. (1987). An improved
// parallel thinning algorithm. Communications of the ACM 30(2), 156-160.
#include "binding/routines.h"
#include "image/fast_thinning.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"

#include <vector>

namespace {

// Whether (r, c) is an edge pixel of the image as it stands: exactly 1, with
// 2 <= B <= 6 and A == 1. Called with r >= 1 and c >= 1, so only the south
// and east sides can fall off the matrix; neighbours there count as 0 and
// are not read. A position past the last row or column is no edge pixel.
bool holt_edge(const vasko::CheckedImage& image, int r, int c) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  if (r >= nrow || c >= ncol) return false;
  if (image.get(r, c) != 1) return false;
  const bool has_south = r + 1 < nrow;
  const bool has_east = c + 1 < ncol;

  vasko::Neighbourhood n;
  n.p[0] = 0;
  n.p[1] = 1;
  n.p[2] = image.get(r - 1, c);
  n.p[3] = has_east ? image.get(r - 1, c + 1) : 0;
  n.p[4] = has_east ? image.get(r, c + 1) : 0;
  n.p[5] = has_east && has_south ? image.get(r + 1, c + 1) : 0;
  n.p[6] = has_south ? image.get(r + 1, c) : 0;
  n.p[7] = has_south ? image.get(r + 1, c - 1) : 0;
  n.p[8] = image.get(r, c - 1);
  n.p[9] = image.get(r - 1, c - 1);

  const int b = vasko::neighbour_sum(n);
  if (b < 2 || b > 6) return false;
  return vasko::zero_one_transitions(n) == 1;
}

// An edge pixel survives when (a) it sits on a vertical line whose east
// side is edge, (b) on a horizontal line whose south side is edge, or (c)
// it is the north-west corner of a 2 x 2 square of edge pixels. A
// neighbour counts as set when it is non-zero.
bool holt_deletable(const vasko::CheckedImage& image, int r, int c) {
  if (image.get(r, c) != 1 || !holt_edge(image, r, c)) return false;
  const bool north = image.get(r - 1, c) != 0;
  const bool east = image.get(r, c + 1) != 0;
  const bool south = image.get(r + 1, c) != 0;
  const bool west = image.get(r, c - 1) != 0;
  const bool edge_east = holt_edge(image, r, c + 1);
  const bool edge_south = holt_edge(image, r + 1, c);
  const bool edge_south_east = holt_edge(image, r + 1, c + 1);
  const bool survives = (edge_east && north && south) ||
                        (edge_south && west && east) ||
                        (edge_east && edge_south && edge_south_east);
  return !survives;
}

// The fast path's window code of a pixel at (r, c): bit (dc + 1) * 4 +
// (dr + 1) holds the pixel at (r + dr, c + dc), dr and dc from -1 to 2, and
// 0 where that lies outside the matrix, as holt_edge counts it.
constexpr int holt_window_codes = 1 << 16;

struct HoltTable {
  std::vector<unsigned char> deletable;
  // Whether some accepted window has all eight neighbours of C set; if not,
  // only pixels next to background can be deleted at first.
  bool accepts_full_core = false;
};

// The rule on every 0/1 window, evaluated by the rule itself on a 4 x 4
// image holding the window with C at (1, 1). Built on first use, since it
// needs an R matrix.
const HoltTable& holt_table() {
  static const HoltTable table = [] {
    HoltTable t;
    t.deletable.assign(holt_window_codes, 0);
    ImageMatrix window = vasko::marker_matrix(4, 4);
    vasko::CheckedImage view(window);
    const int core_bits = 0x777;  // columns c-1 ... c+1, rows r-1 ... r+1
    for (int code = 0; code < holt_window_codes; ++code) {
      for (int bit = 0; bit < 16; ++bit) view.set(bit % 4, bit / 4, (code >> bit) & 1);
      const bool deletable = holt_deletable(view, 1, 1);
      t.deletable[code] = deletable;
      if (deletable && (code & core_bits) == core_bits) t.accepts_full_core = true;
    }
    return t;
  }();
  return table;
}

// Flags of the fast path in the pixel bytes, beside the value bit.
constexpr unsigned char holt_candidate = 1 << 1;
constexpr unsigned char holt_last_row = 1 << 5;
constexpr unsigned char holt_last_column = 1 << 6;

// The window code of the interior pixel at k. Row r + 2 and column c + 2
// are read only when they lie inside the matrix (flags of the last interior
// row and column); every other position is an interior pixel's neighbour.
int holt_window_code(const vasko::PixelBytes& pixels, R_xlen_t k) {
  const R_xlen_t n = pixels.nrow();
  const unsigned char centre = pixels.flags(k);
  const int rows = (centre & holt_last_row) ? 3 : 4;
  const int columns = (centre & holt_last_column) ? 3 : 4;
  int code = 0;
  for (int dc = -1; dc < columns - 1; ++dc) {
    for (int dr = -1; dr < rows - 1; ++dr) {
      if (pixels.is_set(k + dc * n + dr)) code |= 1 << ((dc + 1) * 4 + dr + 1);
    }
  }
  return code;
}

// The same result for 0/1 images. A decision reads rows r - 1 ... r + 2 and
// columns c - 1 ... c + 2, so after the first scan only the pixels up to two
// rows above, one below, two columns left and one right of a deletion of
// the previous iteration are tested again.
ImageMatrix holt_fast(ImageMatrix image, int max_iter) {
  ImageMatrix result = Rcpp::clone(image);
  ImageMatrix marks = vasko::marker_matrix(image.nrow(), image.ncol());
  const int nrow = result.nrow();
  const int ncol = result.ncol();
  if (max_iter <= 0 || nrow < 3 || ncol < 3) return result;
  const HoltTable& table = holt_table();

  vasko::PixelBytes pixels(result, marks);
  for (int c = 1; c <= ncol - 2; ++c) {
    pixels.flags(static_cast<R_xlen_t>(c) * nrow + nrow - 2) |= holt_last_row;
  }
  for (int r = 1; r <= nrow - 2; ++r) {
    pixels.flags(static_cast<R_xlen_t>(ncol - 2) * nrow + r) |= holt_last_column;
  }
  vasko::PixelSet candidates(pixels, holt_candidate);
  vasko::for_each_border_pixel(pixels, table.accepts_full_core,
                               [&](R_xlen_t k) { candidates.insert(k); });
  std::vector<R_xlen_t> deleted;

  int iteration = 0;
  for (;;) {
    deleted.clear();
    for (R_xlen_t k : candidates.members()) {
      if (pixels.is_set(k) && table.deletable[holt_window_code(pixels, k)]) {
        deleted.push_back(k);
      }
    }
    if (deleted.empty()) break;
    for (R_xlen_t k : deleted) pixels.erase(k);
    candidates.clear();
    for (R_xlen_t k : deleted) {
      const int r = static_cast<int>(k % nrow);
      const int c = static_cast<int>(k / nrow);
      for (int dc = -2; dc <= 1; ++dc) {
        for (int dr = -2; dr <= 1; ++dr) {
          const int rr = r + dr;
          const int cc = c + dc;
          if (rr < 1 || rr > nrow - 2 || cc < 1 || cc > ncol - 2) continue;
          const R_xlen_t j = static_cast<R_xlen_t>(cc) * nrow + rr;
          if (pixels.is_set(j)) candidates.insert(j);
        }
      }
    }
    if (++iteration == max_iter) break;
  }
  pixels.write_back(result);
  return result;
}

// The literal scan: the reference, and the path for images with other
// values.
ImageMatrix holt_literal(ImageMatrix image, int max_iter) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix result = Rcpp::clone(image);
  ImageMatrix marks = vasko::marker_matrix(nrow, ncol);
  if (max_iter <= 0) return result;

  vasko::CheckedImage working(result);
  vasko::CheckedImage marked(marks);
  int iteration = 0;
  for (;;) {
    marked.fill(0);
    // Marks only: the edge tests of the neighbours, too, read the image as
    // it was when the scan began.
    for (int r = 1; r <= nrow - 2; ++r) {
      for (int c = 1; c <= ncol - 2; ++c) {
        if (holt_deletable(working, r, c)) marked.set(r, c, 1);
      }
    }
    if (!vasko::delete_marked(working, marked)) break;
    if (++iteration == max_iter) break;
  }
  return result;
}

}  // namespace

ImageMatrix holt_cpp(ImageMatrix image, int max_iter) {
  if (vasko::holds_only_zero_one(image)) return holt_fast(image, max_iter);
  return holt_literal(image, max_iter);
}
