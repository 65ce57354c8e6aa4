// Holt thinning: one parallel scan per iteration. An edge pixel is deleted
// unless the edge status of its east, south and south-east neighbours shows
// that removing it would break the shape or erase a two-pixel-thick line
// entirely; all deletions of the scan happen together. No staircase removal
// follows the iterations.
//
// Holt, C. M., Stewart, A., Clint, M. and Perrott, R. H. (1987). An improved
// parallel thinning algorithm. Communications of the ACM 30(2), 156-160.
#include "binding/routines.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "thinning/thinning_frame.h"
#include "thinning/thinning_methods.h"
#include "thinning/engines/window_tiles.h"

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

// The same rule on a tile of 0/1 pixels. Its helper plane is the edge
// pixels; a pixel reads the edge status of itself and of its east, south
// and south-east neighbours, so its decision reaches one row and column
// past its neighbourhood, to the south and east.
struct HoltTiles {
  static constexpr int north = 0, south = 1, west = 0, east = 1;
  static constexpr bool reads_diagonals = false;

  template <typename W>
  static W helper(const vasko::TileNeighbourhood<W>& n) {
    return n.p1 & vasko::neighbour_count_2_to_6(n) & vasko::one_zero_one_transition(n);
  }

  template <typename Helper>
  static std::uint64_t deletable(const vasko::TileNeighbourhood<std::uint64_t>& n,
                                 std::uint64_t candidates, Helper helper) {
    // The candidates are the tile's interior edge pixels.
    const std::uint64_t own = helper(0, 0);
    const std::uint64_t east = helper(0, 1), south = helper(1, 0), south_east = helper(1, 1);
    const std::uint64_t edge_east = vasko::from_east(own, east);
    const std::uint64_t edge_south = vasko::from_south(own, south);
    const std::uint64_t edge_south_east =
        vasko::from_east(edge_south, vasko::from_south(east, south_east));
    const std::uint64_t survives = (edge_east & n.p2 & n.p6) | (edge_south & n.p8 & n.p4) |
                                   (edge_east & edge_south & edge_south_east);
    return candidates & ~survives;
  }
};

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

// The same result for 0/1 images, a tile of 64 pixels at a time, testing
// again only the tiles whose window holds a deletion
// (thinning/engines/window_tiles.h).
ImageMatrix holt_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_by_window_tiles_or<HoltTiles>(vasko::holt_literal, image, max_iter);
}

// The fast path with either border where the image holds only 0 and 1.
std::optional<ImageMatrix> holt_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  return vasko::thin_window_tiles_if_zero_one<HoltTiles>(image, max_iter, border);
}

std::optional<ImageMatrix> holt_in_wavefront_if_zero_one(ImageMatrix image, int max_iter,
                                                       TileBorder border) {
  return vasko::thin_window_tiles_if_zero_one<HoltTiles>(image, max_iter, border,
                                                       vasko::WindowEngine::wavefront);
}
}  // namespace vasko

// The fast path finds out while packing whether the image holds only 0 and
// 1, and hands any other image to the literal path itself.
ImageMatrix holt_cpp(ImageMatrix image, int max_iter) {
  return vasko::holt_fast(image, max_iter);
}
