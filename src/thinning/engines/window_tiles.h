// The fast path of the parallel thinning rules that look past the pixel's
// own neighbourhood (Holt's and Hilditch's), on 8 x 8 tiles of 0/1 pixels
// (thinning/engines/bit_tiles.h). Each iteration decides about every pixel from the
// image as it was when the iteration began, and deletes all accepted pixels
// together.
//
// A rule reads the 3 x 3 neighbourhood of a tile and a helper plane, which
// it defines for every tile from that tile's own neighbourhood (Holt: the
// edge pixels; Hilditch: the foreground pixels where A == 1), at the tile
// itself and at up to three tiles next to it. The helper plane is kept for
// the whole image and worked out again only in the tiles next to a
// deletion.
//
// After the first iteration only the tiles whose pixels have a deletion of
// the last iteration in their window are tested again: a decision at
// (r, c) reads rows r - 1 - Rule::north ... r + 1 + Rule::south and columns
// c - 1 - Rule::west ... c + 1 + Rule::east, so a deletion reaches back
// that far. Tiles are 8 x 8 rather than 64 x 1 because a boundary crosses
// far fewer of them per pixel of its length.
//
// Two engines give the same result. On images whose tiles and helpers fit
// in the cache, each iteration is one scan over the marked tiles in
// storage order, its deletions made after it. On larger ones several
// iterations run at once, as a wavefront over the tile columns
// (thinning/engines/tile_wavefront.h): a decision reads tile columns f - 1 ... f + 1
// of the words and of the helpers, so an iteration that has decided column
// f deletes in column f - 1 and then works out the helpers of column f - 2,
// and the next iteration follows three columns behind and finds both as
// the iteration before left them. Only those columns are in use at a time;
// one scan per iteration would read the whole image from memory each time.
#ifndef VASKO_THINNING_ENGINES_WINDOW_TILES_H
#define VASKO_THINNING_ENGINES_WINDOW_TILES_H

#include "image/image_matrix.h"
#include "thinning/engines/bit_tiles.h"
#include "thinning/engines/parallel_tiles.h"
#include "thinning/engines/tile_wavefront.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The helper lookup sits in the innermost loop; left to itself the compiler
// keeps it as a call.
#if defined(__GNUC__) || defined(__clang__)
#define VASKO_TILE_LAMBDA_INLINE __attribute__((always_inline))
#else
#define VASKO_TILE_LAMBDA_INLINE
#endif

namespace vasko {

namespace window_tiles_detail {

// Masks of the first (last) k rows or columns of a tile, k = 0 ... 8.
constexpr std::uint64_t first_rows(int k) {
  return k == 0 ? 0 : (tile_row_0 << (k - 1)) | first_rows(k - 1);
}
constexpr std::uint64_t last_rows(int k) {
  return k == 0 ? 0 : (tile_row_7 >> (k - 1)) | last_rows(k - 1);
}
constexpr std::uint64_t first_columns(int k) {
  return k == 0 ? 0 : (tile_column_0 << (8 * (k - 1))) | first_columns(k - 1);
}
constexpr std::uint64_t last_columns(int k) {
  return k == 0 ? 0 : (tile_column_7 >> (8 * (k - 1))) | last_columns(k - 1);
}

// One bit per tile, in storage order, without a summary level: the engine
// sets several bits per deletion, so setting must be cheap, and one read of
// all words per scan is small next to the scan (a bit for 64 tiles).
class TileMarks {
 public:
  // A guard word after the last, for runs that end past it.
  explicit TileMarks(R_xlen_t tile_count) : words_((tile_count + 63) / 64 + 1, 0) {}

  void set(R_xlen_t i) { words_[i >> 6] |= std::uint64_t(1) << (i & 63); }

  // Sets tiles first, first + 1 and first + 2 where bits 0, 1 and 2 of
  // `run` are set.
  VASKO_TILE_INLINE void set_run(R_xlen_t first, std::uint64_t run) {
    const R_xlen_t word = first >> 6;
    const int bit = static_cast<int>(first & 63);
    words_[word] |= run << bit;
    // The bits that spill into the next word; none when bit < 62.
    words_[word + 1] |= (run >> 1) >> (63 - bit);
  }

  // Calls f(i) for every set tile i with first <= i < end, in increasing
  // order, clearing each.
  template <typename F>
  void take_range(R_xlen_t first, R_xlen_t end, F f) {
    if (first >= end) return;
    const R_xlen_t first_word = first >> 6, last_word = (end - 1) >> 6;
    for (R_xlen_t w = first_word; w <= last_word; ++w) {
      std::uint64_t bits = words_[w];
      if (bits == 0) continue;
      if (w == first_word) bits &= ~std::uint64_t(0) << (first & 63);
      if (w == last_word) bits &= ~std::uint64_t(0) >> (63 - ((end - 1) & 63));
      if (bits == 0) continue;
      words_[w] &= ~bits;
      TileBitmap::for_each_bit(bits, w * 64, f);
    }
  }

  // Calls f(i) for every set tile i in increasing order, clearing each.
  template <typename F>
  void take_each(F f) {
    take_words([](std::uint64_t bits) { return bits; }, f);
  }

  // The same for the pairs of tiles (2k, 2k + 1) with either tile set:
  // f(2k) once for each.
  template <typename F>
  void take_pairs(F f) {
    take_words([](std::uint64_t bits) { return (bits | (bits >> 1)) & 0x5555555555555555ULL; },
               f);
  }

 private:
  // Clears every word and calls f(i) for each bit i of select(word).
  template <typename Select, typename F>
  void take_words(Select select, F f) {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      const std::uint64_t bits = words_[w];
      if (bits == 0) continue;
      words_[w] = 0;
      TileBitmap::for_each_bit(select(bits), static_cast<R_xlen_t>(w) * 64, f);
    }
  }

  std::vector<std::uint64_t> words_;
};

VASKO_TILE_INLINE std::uint64_t any_bit(std::uint64_t x) { return x != 0 ? 1 : 0; }

// Marks tile i and each neighbour tile holding a pixel whose decision can
// read one of the pixels `changed` of tile i: those lie up to `up` rows
// above and `down` rows below a change, `left` columns to the west and
// `right` to the east. `stride` is tile_rows(). A tile column's three tiles
// are one run of bits.
template <int Up, int Down, int Left, int Right>
VASKO_TILE_INLINE void mark_window(TileMarks& marks, R_xlen_t i, std::uint64_t changed,
                                   R_xlen_t stride) {
  constexpr std::uint64_t top = first_rows(Up), bottom = last_rows(Down);
  constexpr std::uint64_t west = first_columns(Left), east = last_columns(Right);
  const auto run = [](std::uint64_t pixels) {
    return any_bit(pixels & top) | (any_bit(pixels) << 1) | (any_bit(pixels & bottom) << 2);
  };
  marks.set_run(i - 1, run(changed));
  marks.set_run(i - stride - 1, run(changed & west));
  marks.set_run(i + stride - 1, run(changed & east));
}

// The pixels that the rule deletes from tile i, on the words and helpers
// as they stand. Most tiles next to a deletion have nothing left to
// delete; finding that out needs no pixel of the tile.
template <typename Rule>
VASKO_TILE_INLINE std::uint64_t window_rule_deletions(const BitTiles& tiles,
                                                      const std::uint64_t* plane, R_xlen_t i) {
  const std::uint64_t candidates = plane[i] & tiles.interior_mask(i);
  if (candidates == 0) return 0;
  const std::uint64_t* words = tiles.words();
  const R_xlen_t stride = tiles.tile_rows();
  TileNeighbourhood<std::uint64_t> n;
  direct_tile_neighbours(words, i, stride, n);
  if constexpr (Rule::reads_diagonals) diagonal_tile_neighbours(words, i, stride, n);
  const auto helper = [&](R_xlen_t dr, R_xlen_t dc) VASKO_TILE_LAMBDA_INLINE {
    return plane[i + dc * stride + dr];
  };
  return Rule::deletable(n, candidates, helper);
}

// Deletes `pixels` from tile i and marks the tiles to test in the next
// iteration and those whose helpers must be worked out again.
template <typename Rule>
VASKO_TILE_INLINE void delete_and_mark(std::uint64_t* words, TileMarks& to_test,
                                       TileMarks& stale, R_xlen_t i, std::uint64_t pixels,
                                       R_xlen_t stride) {
  words[i] &= ~pixels;
  mark_window<1 + Rule::south, 1 + Rule::north, 1 + Rule::east, 1 + Rule::west>(to_test, i,
                                                                                pixels, stride);
  mark_window<1, 1, 1, 1>(stale, i, pixels, stride);
}

// The helper word of tile i from the words as they stand; an empty tile's
// is 0, and its neighbourhood, which may lie past the storage, is not read.
template <typename Rule>
VASKO_TILE_INLINE void work_out_helper(const std::uint64_t* words, R_xlen_t stride,
                                       std::uint64_t* plane, R_xlen_t i) {
  plane[i] = words[i] == 0 ? 0 : Rule::helper(tile_neighbourhood<std::uint64_t>(words, i, stride));
}

// The same for tiles i and i + 1 in one vector operation (tile i alone
// without vector pairs). A pair that holds a tile of the image lies inside
// the grid with its neighbours (thinning/engines/bit_tiles.h).
template <typename Rule>
VASKO_TILE_INLINE void work_out_helpers(const std::uint64_t* words, R_xlen_t stride,
                                        std::uint64_t* plane, R_xlen_t i) {
#if VASKO_TILE_PAIRS
  if ((words[i] | words[i + 1]) == 0) {
    plane[i] = plane[i + 1] = 0;
    return;
  }
  const TilePair pair = Rule::helper(tile_neighbourhood<TilePair>(words, i, stride));
  plane[i] = pair[0];
  plane[i + 1] = pair[1];
#else
  work_out_helper<Rule>(words, stride, plane, i);
#endif
}

// The helper plane of the whole image, one word per tile and one more for
// a pair that starts at the last.
template <typename Rule>
std::vector<std::uint64_t> whole_helper_plane(BitTiles& tiles) {
  const R_xlen_t count = tiles.tile_count();
  std::vector<std::uint64_t> plane(static_cast<std::size_t>(count) + 1, 0);
  for (R_xlen_t i = 0; i < count; i += VASKO_TILE_PAIRS ? 2 : 1) {
    work_out_helpers<Rule>(tiles.words(), tiles.tile_rows(), plane.data(), i);
  }
  return plane;
}

// Every tile with interior foreground, for the first iteration.
inline void mark_interior_foreground(const BitTiles& tiles, TileMarks& marks) {
  for (R_xlen_t i = 0; i < tiles.tile_count(); ++i) {
    if ((tiles.words()[i] & tiles.interior_mask(i)) != 0) marks.set(i);
  }
}

}  // namespace window_tiles_detail

// The two engines below run a Rule, which has:
//   static constexpr int north, south, west, east: how far past the 3 x 3
//     neighbourhood a decision reads (through the helper plane);
//   static constexpr bool reads_diagonals: whether its test reads the
//     diagonal planes p3, p5, p7, p9 of the tile (p1 and the direct planes
//     p2, p4, p6, p8 are always there);
//   template <typename W> static W helper(const TileNeighbourhood<W>& n),
//     the helper word of a tile (or a pair, W as in parallel_tiles.h) from
//     its whole neighbourhood, with no bit outside n.p1 (a rule reads
//     helpers only at foreground pixels), so an empty tile's helper is 0;
//   static std::uint64_t deletable(const TileNeighbourhood<std::uint64_t>& n,
//                                  std::uint64_t candidates, Helper helper),
//     where helper(dr, dc) is the helper word of the tile dr tile rows below
//     and dc tile columns right of this one (helper(0, 0) this tile's), and
//     only the bits of `candidates` count: the interior pixels of the tile's
//     own helper, outside which the rule deletes nothing.

// Several iterations at once, as a wavefront over the tile columns (see
// the top of this file): the faster engine once the tiles and helpers
// outgrow the cache.
template <typename Rule>
void thin_window_tiles_in_wavefront(BitTiles& tiles, int max_iter) {
  using namespace window_tiles_detail;
  std::uint64_t* words = tiles.words();
  const R_xlen_t stride = tiles.tile_rows();
  const R_xlen_t columns = tiles.tile_cols();
  const R_xlen_t count = tiles.tile_count();

  // The helper plane as the image stands before the iterations ahead of
  // the front come by.
  std::vector<std::uint64_t> helpers = whole_helper_plane<Rule>(tiles);
  std::uint64_t* plane = helpers.data();
  // Iterations in one wavefront. Eight keep the columns in use (eight
  // bytes of tile and eight of helper per tile, 3 * 8 + 3 columns) at
  // about 220 KB for a 4096-row image.
  constexpr int front_depth = 8;
  // to_test[k]: the tiles that iteration k of the front tests, marked
  // around the deletions of iteration k - 1; to_test[front_depth] goes on
  // to the next front.
  std::vector<TileMarks> to_test(front_depth + 1, TileMarks(count));
  mark_interior_foreground(tiles, to_test[0]);
  // The tiles whose helpers a deletion may have changed: those holding a
  // 3 x 3 neighbour of a deleted pixel. Each iteration takes a column's
  // marks once all deletions next to it are made, before the iteration
  // behind sets any there.
  TileMarks stale(count);
  // Behind the front, the helpers of the stale tiles of one column, two
  // tiles at a time where both lie in it: any tile of the column may be
  // worked out again, to the same value if it is not stale. A pair must not
  // reach into the next column, whose deletions are not all made yet.
  const auto work_out_column_helpers = [&](R_xlen_t column) {
    const R_xlen_t first = column * stride, end = first + stride;
    R_xlen_t done_to = first;
    stale.take_range(first, end, [&](R_xlen_t i) {
      if (i < done_to) return;
      if (VASKO_TILE_PAIRS && i + 1 < end) {
        done_to = i + 2;
        work_out_helpers<Rule>(words, stride, plane, i);
      } else {
        work_out_helper<Rule>(words, stride, plane, i);
      }
    });
  };

  std::vector<ColumnDeletions> levels;
  for (int k = 0; k < front_depth; ++k) levels.emplace_back(stride);
  int done = 0;
  for (;;) {
    const int depth = std::min(front_depth, max_iter - done);
    for (ColumnDeletions& level : levels) level.reset_made();
    // Two columns past the last, to make the last deletions and work out
    // the helpers behind them.
    sweep_tile_columns(columns, depth, 3, 2, [&](int k, R_xlen_t front) {
      ColumnDeletions& level = levels[k];
      std::size_t found = 0;
      if (front < columns) {
        TileDeletion* decided = level.next_column();
        to_test[k].take_range(front * stride, (front + 1) * stride, [&](R_xlen_t i) {
          const std::uint64_t d = window_rule_deletions<Rule>(tiles, plane, i);
          if (d != 0) decided[found++] = {i, d};
        });
      }
      // Column front - 1: no decision of this iteration reads it now.
      level.make_waiting(found, [&](R_xlen_t i, std::uint64_t pixels) {
        delete_and_mark<Rule>(words, to_test[k + 1], stale, i, pixels, stride);
      });
      // Column front - 2: its tiles and both its neighbour columns are
      // final for this iteration.
      const R_xlen_t settled = front - 2;
      if (settled >= 0 && settled < columns) work_out_column_helpers(settled);
    });
    // An iteration that deleted nothing leaves nothing to test for the
    // ones behind it, which then delete nothing either.
    for (int k = 0; k < depth; ++k) {
      if (levels[k].made() == 0) return;
    }
    done += depth;
    if (done == max_iter) return;
    std::swap(to_test[0], to_test[depth]);
  }
}

// One scan per iteration over the marked tiles in storage order, all
// deletions made after it: while the tiles and helpers lie in the cache,
// this is the faster of the two engines.
template <typename Rule>
void thin_window_tiles_by_scans(BitTiles& tiles, int max_iter) {
  using namespace window_tiles_detail;
  std::uint64_t* words = tiles.words();
  const R_xlen_t stride = tiles.tile_rows();
  const R_xlen_t count = tiles.tile_count();

  // The helper plane as the image stood when the scan began.
  std::vector<std::uint64_t> helpers = whole_helper_plane<Rule>(tiles);
  TileMarks to_test(count);
  mark_interior_foreground(tiles, to_test);
  const auto work_out_helpers_from = [&](R_xlen_t i) {
    work_out_helpers<Rule>(words, stride, helpers.data(), i);
  };
  // The tiles whose helpers a deletion may have changed: those holding a
  // 3 x 3 neighbour of a deleted pixel.
  TileMarks stale(count);
  // A scan deletes from each tile at most once.
  std::unique_ptr<TileDeletion[]> deletions(new TileDeletion[static_cast<std::size_t>(count)]);
  const std::uint64_t* plane = helpers.data();

  int iteration = 0;
  for (;;) {
    std::size_t found = 0;
    to_test.take_each([&](R_xlen_t i) {
      const std::uint64_t d = window_rule_deletions<Rule>(tiles, plane, i);
      if (d != 0) deletions[found++] = {i, d};
    });
    if (found == 0) break;
    for (std::size_t k = 0; k < found; ++k) {
      delete_and_mark<Rule>(words, to_test, stale, deletions[k].index, deletions[k].pixels, stride);
    }
    if (++iteration == max_iter) break;
#if VASKO_TILE_PAIRS
    // The other tile of a pair gets its helper worked out again, to the
    // same value.
    stale.take_pairs(work_out_helpers_from);
#else
    stale.take_each(work_out_helpers_from);
#endif
  }
}

// Which engine runs: by the image's size, or either one (for the tests).
enum class WindowEngine { by_size, scans, wavefront };

// From about 2900 x 2900 pixels, where the tiles and their helpers take
// 2 MB, the wavefront is the faster engine.
constexpr R_xlen_t wavefront_min_tiles = R_xlen_t(1) << 17;

template <typename Rule>
void thin_tiles_by_window_rule(BitTiles& tiles, int max_iter, WindowEngine engine) {
  if (engine == WindowEngine::by_size) {
    engine = tiles.tile_count() >= wavefront_min_tiles ? WindowEngine::wavefront
                                                       : WindowEngine::scans;
  }
  if (engine == WindowEngine::wavefront) {
    thin_window_tiles_in_wavefront<Rule>(tiles, max_iter);
  } else {
    thin_window_tiles_by_scans<Rule>(tiles, max_iter);
  }
}

// Such a method on an image that holds only 0 and 1, with either border
// (the ring of zero tiles stands for the background around the image);
// nothing for any other image. Packing finds that out on the way.
template <typename Rule>
std::optional<ImageMatrix> thin_window_tiles_if_zero_one(
    ImageMatrix image, int max_iter, TileBorder border,
    WindowEngine engine = WindowEngine::by_size) {
  auto tiles = std::make_unique<BitTiles>(image, border);
  if (!tiles->holds_only_zero_one()) return std::nullopt;
  if (max_iter > 0) thin_tiles_by_window_rule<Rule>(*tiles, max_iter, engine);
  ImageMatrix result = fresh_result_like(image);
  tiles->unpack(result.begin());
  return result;
}

// The routine of such a method: the fast path where the image holds only 0
// and 1, else `literal`.
template <typename Rule>
ImageMatrix thin_by_window_tiles_or(ImageMatrix (*literal)(ImageMatrix, int), ImageMatrix image,
                                    int max_iter) {
  // Without iterations or interior pixels every method returns the copy.
  if (max_iter <= 0 || image.nrow() < 3 || image.ncol() < 3) return Rcpp::clone(image);
  if (std::optional<ImageMatrix> result =
          thin_window_tiles_if_zero_one<Rule>(image, max_iter, TileBorder::keep)) {
    return *result;
  }
  return literal(image, max_iter);
}

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_WINDOW_TILES_H
