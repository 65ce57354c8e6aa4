// Hilditch thinning, parallel form: one marking scan per iteration, then all
// marked pixels are deleted together. Besides the pixel's own neighbour
// count and crossing number, the crossing numbers of its north and east
// neighbours keep two-pixel-wide lines from vanishing.
//
// Hilditch, C. J. (1969). Linear skeletons from square cupboards. In
// B. Meltzer and D. Michie (eds.), Machine Intelligence 4, 403-420.
#include "binding/routines.h"
#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "thinning/thinning_frame.h"
#include "thinning/thinning_methods.h"
#include "thinning/engines/window_tiles.h"

namespace {

// The value at (i, j), with positions outside the matrix read as 0 without
// touching memory: the north neighbour of a row-1 pixel looks at row -1,
// the east neighbour of a column ncol-2 pixel at column ncol.
int value_or_zero(const vasko::CheckedImage& image, int i, int j) {
  if (i < 0 || i >= image.nrow() || j < 0 || j >= image.ncol()) return 0;
  return image.get(i, j);
}

// A(i, j): the number of 0 -> 1 steps round (i, j), clockwise from north.
int crossing_number(const vasko::CheckedImage& image, int i, int j) {
  vasko::Neighbourhood n;
  n.p[0] = 0;
  n.p[1] = image.get(i, j);
  n.p[2] = value_or_zero(image, i - 1, j);
  n.p[3] = value_or_zero(image, i - 1, j + 1);
  n.p[4] = value_or_zero(image, i, j + 1);
  n.p[5] = value_or_zero(image, i + 1, j + 1);
  n.p[6] = value_or_zero(image, i + 1, j);
  n.p[7] = value_or_zero(image, i + 1, j - 1);
  n.p[8] = value_or_zero(image, i, j - 1);
  n.p[9] = value_or_zero(image, i - 1, j - 1);
  return vasko::zero_one_transitions(n);
}

// Cheapest tests first; the neighbours' crossing numbers are needed only
// when their three-neighbour conditions hold.
bool hilditch_deletable(const vasko::CheckedImage& image, int r, int c) {
  const vasko::Neighbourhood n = vasko::read_neighbourhood(image, r, c);
  const int* p = n.p;
  if (p[1] != 1) return false;
  const int b = vasko::neighbour_sum(n);
  if (b < 2 || b > 6) return false;
  if (vasko::zero_one_transitions(n) != 1) return false;
  // Keeps the lower pixel of a two-pixel-wide horizontal line...
  if (p[2] == 1 && p[4] == 1 && p[8] == 1 &&
      crossing_number(image, r - 1, c) == 1) {
    return false;
  }
  // ...and the left pixel of a two-pixel-wide vertical one.
  if (p[2] == 1 && p[4] == 1 && p[6] == 1 &&
      crossing_number(image, r, c + 1) == 1) {
    return false;
  }
  return true;
}

// The same rule on a tile of 0/1 pixels. Its helper plane is the foreground
// pixels with A == 1; a pixel reads it at itself and at its north and east
// neighbours, so its decision reaches one row and column past its
// neighbourhood, to the north and east.
struct HilditchTiles {
  static constexpr int north = 1, south = 0, west = 0, east = 1;
  static constexpr bool reads_diagonals = true;

  // Read only where the pixel is 1: at the pixel under test, and at its
  // north and east neighbours when they are 1.
  template <typename W>
  static W helper(const vasko::TileNeighbourhood<W>& n) {
    return n.p1 & vasko::one_zero_one_transition(n);
  }

  template <typename Helper>
  static std::uint64_t deletable(const vasko::TileNeighbourhood<std::uint64_t>& n,
                                 std::uint64_t candidates, Helper helper) {
    const std::uint64_t one_step = helper(0, 0);
    const std::uint64_t base = candidates & vasko::neighbour_count_2_to_6(n);
    if (base == 0) return 0;
    const std::uint64_t north = helper(-1, 0), east = helper(0, 1);
    const std::uint64_t kept_by_north = n.p2 & n.p4 & n.p8 & vasko::from_north(one_step, north);
    const std::uint64_t kept_by_east = n.p2 & n.p4 & n.p6 & vasko::from_east(one_step, east);
    return base & ~kept_by_north & ~kept_by_east;
  }
};

}  // namespace

namespace vasko {

// The literal scans: the reference, and the path for images with other
// values.
ImageMatrix hilditch_literal(ImageMatrix image, int max_iter) {
  // The neighbours' crossing numbers, too, see the image as it was when
  // the scan began.
  return vasko::thin_iteratively(image, max_iter, [](vasko::CheckedImage& working,
                                                     vasko::CheckedImage& marked) {
    return vasko::delete_in_parallel(working, marked, [&](int r, int c) {
      return hilditch_deletable(working, r, c);
    });
  });
}

// The same result for 0/1 images, a tile of 64 pixels at a time, testing
// again only the tiles whose window holds a deletion
// (thinning/engines/window_tiles.h).
ImageMatrix hilditch_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_by_window_tiles_or<HilditchTiles>(vasko::hilditch_literal, image, max_iter);
}

// The fast path with either border where the image holds only 0 and 1.
std::optional<ImageMatrix> hilditch_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  return vasko::thin_window_tiles_if_zero_one<HilditchTiles>(image, max_iter, border);
}

std::optional<ImageMatrix> hilditch_in_wavefront_if_zero_one(ImageMatrix image, int max_iter,
                                                       TileBorder border) {
  return vasko::thin_window_tiles_if_zero_one<HilditchTiles>(image, max_iter, border,
                                                       vasko::WindowEngine::wavefront);
}
}  // namespace vasko

// The fast path finds out while packing whether the image holds only 0 and
// 1, and hands any other image to the literal path itself.
ImageMatrix hilditch_cpp(ImageMatrix image, int max_iter) {
  return vasko::hilditch_fast(image, max_iter);
}
