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
#include "image/thinning_frame.h"
#include "thinning/thinning_methods.h"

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

// Rows r - 1 ... r + 2 and columns c - 1 ... c + 2 decide about (r, c).
const vasko::WindowTable& holt_table() {
  static const vasko::WindowTable table =
      vasko::make_window_table(-1, -1, holt_deletable);
  return table;
}

}  // namespace

namespace vasko {

// The literal scan: the reference, and the path for images with other
// values.
ImageMatrix holt_literal(ImageMatrix image, int max_iter) {
  // The edge tests of the neighbours, too, read the image as it was when
  // the scan began.
  return vasko::thin_iteratively(image, max_iter, [](vasko::CheckedImage& working,
                                                     vasko::CheckedImage& marked) {
    return vasko::delete_in_parallel(working, marked, [&](int r, int c) {
      return holt_deletable(working, r, c);
    });
  });
}

// The same result for 0/1 images, testing again only the pixels whose
// window holds a deletion (image/fast_thinning.h).
ImageMatrix holt_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_zero_one(image, max_iter, holt_table());
}

}  // namespace vasko

ImageMatrix holt_cpp(ImageMatrix image, int max_iter) {
  return vasko::thin_by_method(vasko::holt_literal, vasko::holt_fast, image, max_iter);
}
