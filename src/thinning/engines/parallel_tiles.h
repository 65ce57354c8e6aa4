// The bit-parallel engine of the thinning methods whose passes delete in
// parallel (Zhang-Suen, Guo-Hall, Lee, OPTA), on images that hold only 0
// and 1.
//
// A method supplies its rule as a struct:
//
//   struct SomeRule {
//     static constexpr int passes = 2;   // passes per iteration, at most 4
//     template <int Pass, typename W>
//     static W candidates(const TileNeighbourhood<W>& n);
//     template <int Pass, typename W>
//     static W deletable(const TileNeighbourhood<W>& n);
//   };
//
// where deletable() & candidates() gives, bit for bit, the pixels of a tile
// that pass Pass's deletion test (P1 == 1 included) as boolean algebra on
// the neighbour planes. candidates() is a cheap necessary condition (a
// foreground pixel with background on a side the rule needs) that reads only
// p1 and the direct planes p2, p4, p6, p8: a tile with no candidate is not
// evaluated further, and its diagonal planes are never worked out. The engine masks the
// result to the interior.
//
// Each pass tests, then applies: the deletions of all tested tiles are
// found on the image as the pass began and only then written, which is the
// literal frame's mark-then-delete. A pixel's test can only come out
// differently from the last time the same pass ran if something in its
// 3 x 3 neighbourhood changed in between, so a pass tests only the tiles
// marked by one of the last `passes` passes (every tile holding interior
// foreground in the first iteration); marks live in one bitmap per pass
// (PassMarks), read in storage order over the stretch of words they can
// cover and cleared as read, and are set without branches on the pixels.
// Iterations stop after one deletes nothing or after `max_iter` iterations
// that deleted.
//
// Two tiles at a time: where the compiler offers vector extensions and the
// target has SSE2, a pass evaluates the rule on two consecutive tiles per
// vector operation; elsewhere one 64-bit word at a time. Both give the same
// bits.
#ifndef VASKO_THINNING_ENGINES_PARALLEL_TILES_H
#define VASKO_THINNING_ENGINES_PARALLEL_TILES_H

#include "image/image_matrix.h"
#include "image/neighbourhood.h"
#include "thinning/engines/background_border.h"
#include "thinning/engines/bit_tiles.h"
#include "thinning/thinning_methods.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vasko {

#if (defined(__GNUC__) || defined(__clang__)) && defined(__SSE2__)
#define VASKO_TILE_PAIRS 1
typedef std::uint64_t TilePair __attribute__((vector_size(16)));
#else
#define VASKO_TILE_PAIRS 0
#endif

// Bit-sliced counts over the eight neighbour planes.

// 2 <= P2 + ... + P9 <= 6, from the binary digits of the sum.
template <typename W>
VASKO_TILE_INLINE W neighbour_count_2_to_6(const TileNeighbourhood<W>& n) {
  const W x1 = n.p2 ^ n.p3, x2 = n.p5 ^ n.p6;
  const W s1 = x1 ^ n.p4, c1 = (n.p2 & n.p3) | (n.p4 & x1);
  const W s2 = x2 ^ n.p7, c2 = (n.p5 & n.p6) | (n.p7 & x2);
  const W s3 = n.p8 ^ n.p9, c3 = n.p8 & n.p9;
  const W x3 = s1 ^ s2;
  const W bit0 = x3 ^ s3, c4 = (s1 & s2) | (s3 & x3);
  const W x4 = c1 ^ c2;
  const W t = x4 ^ c3, c5 = (c1 & c2) | (c3 & x4);
  const W bit1 = t ^ c4, c6 = t & c4;
  const W bit2 = c5 ^ c6;
  // A sum of 8 has bits 1 and 2 clear; 7 is the only one above 6 with them.
  return (bit1 | bit2) & ~(bit0 & bit1 & bit2);
}

// Exactly one of the pairs P2->P3, ..., P9->P2 goes from 0 to 1: "any" and
// "at least two" of the eight rises, merged pairwise as a tree.
template <typename W>
VASKO_TILE_INLINE W one_zero_one_transition(const TileNeighbourhood<W>& n) {
  const W r0 = n.p3 & ~n.p2, r1 = n.p4 & ~n.p3, r2 = n.p5 & ~n.p4, r3 = n.p6 & ~n.p5;
  const W r4 = n.p7 & ~n.p6, r5 = n.p8 & ~n.p7, r6 = n.p9 & ~n.p8, r7 = n.p2 & ~n.p9;
  const W any01 = r0 | r1, two01 = r0 & r1, any23 = r2 | r3, two23 = r2 & r3;
  const W any45 = r4 | r5, two45 = r4 & r5, any67 = r6 | r7, two67 = r6 & r7;
  const W any03 = any01 | any23, two03 = two01 | two23 | (any01 & any23);
  const W any47 = any45 | any67, two47 = two45 | two67 | (any45 & any67);
  return (any03 | any47) & ~(two03 | two47 | (any03 & any47));
}

// Foreground pixels with background on at least one of the four sides: the
// candidates of every rule that deletes only such pixels.
template <typename W>
VASKO_TILE_INLINE W on_border(const TileNeighbourhood<W>& n) {
  return n.p1 & ~(n.p2 & n.p4 & n.p6 & n.p8);
}

// Exactly one of four planes is set.
template <typename W>
VASKO_TILE_INLINE W exactly_one_of(W a, W b, W c, W d) {
  const W any_ab = a | b, any_cd = c | d;
  const W two = (a & b) | (c & d) | (any_ab & any_cd);
  return (any_ab | any_cd) & ~two;
}

// At least two of four planes are set.
template <typename W>
VASKO_TILE_INLINE W at_least_two_of(W a, W b, W c, W d) {
  return (a & b) | (c & d) | ((a | b) & (c | d));
}

// The plane of the direct neighbour Pk, k = 2, 4, 6 or 8, chosen at compile
// time (the side that a directional pass peels).
template <int K, typename W>
VASKO_TILE_INLINE W direct_neighbour(const TileNeighbourhood<W>& n) {
  static_assert(K == 2 || K == 4 || K == 6 || K == 8, "a direct neighbour");
  if constexpr (K == 2) return n.p2;
  if constexpr (K == 4) return n.p4;
  if constexpr (K == 6) return n.p6;
  if constexpr (K == 8) return n.p8;
}

namespace parallel_tiles_detail {

// The tiles to test in one pass: one bit per tile in storage order, and the
// range of words that may hold a set bit, so that a pass reads only the
// stretch of the grid where its marks lie.
class PassMarks {
 public:
  explicit PassMarks(R_xlen_t tile_count)
      // One word more: mark_column() may touch the word after the last tile's.
      : words_(static_cast<std::size_t>((tile_count + 63) / 64 + 1), 0) {}

  // Words [first, end) of the marks, empty when first == end.
  struct Range {
    R_xlen_t first = 0, end = 0;
    void widen(Range other) {
      if (other.first == other.end) return;
      if (first == end) {
        *this = other;
        return;
      }
      if (other.first < first) first = other.first;
      if (other.end > end) end = other.end;
    }
  };

  std::uint64_t* data() { return words_.data(); }
  // The words that may hold a set bit.
  Range range() const { return range_; }
  void widen(Range words) { range_.widen(words); }
  // After every word of range() has been cleared.
  void clear_range() { range_ = Range(); }

  void set(R_xlen_t i) {
    words_[static_cast<std::size_t>(i >> 6)] |= std::uint64_t(1) << (i & 63);
    range_.widen({i >> 6, (i >> 6) + 1});
  }
  // Sets tiles j, j + 1 and j + 2 where bits 0, 1 and 2 of `bits` are; the
  // three may straddle two words. The caller widens range() to cover them.
  VASKO_TILE_INLINE void mark_column(R_xlen_t j, std::uint64_t bits) {
    const R_xlen_t w = j >> 6;
    const int shift = static_cast<int>(j & 63);
    words_[static_cast<std::size_t>(w)] |= bits << shift;
    if (shift > 61) words_[static_cast<std::size_t>(w) + 1] |= bits >> (64 - shift);
  }
 private:
  std::vector<std::uint64_t> words_;
  Range range_;
};

// Marks tile i, whose pixels `changed` have just changed, and every
// neighbour tile holding a 3 x 3 neighbour of one of them: only those
// pixels' tests can come out differently now. Without branches on the
// pixels: three column stretches of three tiles, some bits of them 0.
VASKO_TILE_INLINE void mark_changed(PassMarks& marks, R_xlen_t i, std::uint64_t changed,
                                    R_xlen_t stride) {
  const auto bit = [](bool set, int k) { return static_cast<std::uint64_t>(set) << k; };
  marks.mark_column(i - stride - 1, bit(changed & 0x01u, 0) | bit(changed & tile_column_0, 1) |
                                        bit(changed & 0x80u, 2));
  marks.mark_column(i - 1, bit(changed & tile_row_0, 0) | 2u | bit(changed & tile_row_7, 2));
  marks.mark_column(i + stride - 1, bit((changed >> 56) & 1u, 0) |
                                        bit(changed & tile_column_7, 1) | bit(changed >> 63, 2));
}

// Whether any bit of the tiles is set, in the vector registers for a pair.
VASKO_TILE_INLINE bool any_pixel(std::uint64_t tile) { return tile != 0; }
#if VASKO_TILE_PAIRS
VASKO_TILE_INLINE bool any_pixel(TilePair tiles) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_movemask_epi8(_mm_cmpeq_epi32(reinterpret_cast<__m128i>(tiles), zero)) != 0xFFFF;
}
#endif

// The pixels of sizeof(W) / 8 tiles from tile i on that Pass deletes.
template <typename Rule, int Pass, typename W>
VASKO_TILE_INLINE W deletions_of_tiles(const std::uint64_t* words, R_xlen_t i, R_xlen_t stride,
                                       bool& any) {
  // Candidates read only the direct planes; the diagonal ones are worked
  // out only for tiles that have some.
  TileNeighbourhood<W> n;
  direct_tile_neighbours(words, i, stride, n);
  const W candidates = Rule::template candidates<Pass, W>(n);
  any = any_pixel(candidates);
  if (!any) return candidates;
  diagonal_tile_neighbours(words, i, stride, n);
  return candidates & Rule::template deletable<Pass, W>(n);
}

// One pass: tests every marked tile on the image as the pass began, then
// applies the deletions and marks what they touch in this pass's marks.
// `marks[Pass]` holds the marks of this pass one iteration ago; it is read
// together with the others and then reused. True when anything was deleted.
template <typename Rule, int Pass>
bool run_pass(BitTiles& tiles, std::vector<PassMarks>& marks, TileDeletion* deletions) {
  constexpr int passes = Rule::passes;
  std::uint64_t* words = tiles.words();
  const std::uint64_t* edges = tiles.edge_tiles().data();
  const R_xlen_t stride = tiles.tile_rows();
  std::uint64_t* own = marks[Pass].data();
  std::array<const std::uint64_t*, passes> all;
  PassMarks::Range range;
  for (int p = 0; p < passes; ++p) {
    all[p] = marks[p].data();
    range.widen(marks[p].range());
  }

  std::size_t found_count = 0;
  // Words of 64 tiles, in the stretch that the marks may cover.
  for (R_xlen_t w = range.first; w < range.end; ++w) {
    std::uint64_t active = 0;
    for (int p = 0; p < passes; ++p) active |= all[p][w];
    own[w] = 0;
    if (active == 0) continue;
    const R_xlen_t base = w * 64;
    const std::uint64_t edge_bits = edges[w];
#if VASKO_TILE_PAIRS
    // Pairs (2k, 2k + 1) with either tile marked; an unmarked tile of a
    // pair deletes nothing, as its test has not changed since it last
    // deleted nothing.
    const std::uint64_t pairs = (active | (active >> 1)) & 0x5555555555555555ULL;
    TileBitmap::for_each_bit(pairs, base, [&](R_xlen_t i) {
      // Marks spread to empty tiles beside a shape; they delete nothing.
      // This also keeps every load below inside the grid and its guard
      // words: a marked tile of the zero ring is always skipped here.
      if ((words[i] | words[i + 1]) == 0) return;
      bool any;
      const TilePair found = deletions_of_tiles<Rule, Pass, TilePair>(words, i, stride, any);
      if (!any) return;
      std::uint64_t first_tile = found[0], second_tile = found[1];
      // Tiles at the image's edges keep their outermost rows and columns.
      if ((edge_bits >> (i - base)) & 1u) first_tile &= tiles.interior_mask(i);
      if ((edge_bits >> (i - base)) & 2u) second_tile &= tiles.interior_mask(i + 1);
      // Written always, counted only when something is deleted.
      deletions[found_count] = {i, first_tile};
      found_count += first_tile != 0;
      deletions[found_count] = {i + 1, second_tile};
      found_count += second_tile != 0;
    });
#else
    TileBitmap::for_each_bit(active, base, [&](R_xlen_t i) {
      // Empty tiles, the zero ring among them, delete nothing.
      if (words[i] == 0) return;
      bool any;
      std::uint64_t found = deletions_of_tiles<Rule, Pass, std::uint64_t>(words, i, stride, any);
      if ((edge_bits >> (i - base)) & 1u) found &= tiles.interior_mask(i);
      deletions[found_count] = {i, found};
      found_count += found != 0;
    });
#endif
  }
  // Every word of this pass's marks was cleared above.
  marks[Pass].clear_range();
  if (found_count == 0) return false;
  for (std::size_t k = 0; k < found_count; ++k) {
    words[deletions[k].index] &= ~deletions[k].pixels;
    mark_changed(marks[Pass], deletions[k].index, deletions[k].pixels, stride);
  }
  // The deletions lie in storage order.
  marks[Pass].widen({(deletions[0].index - stride - 1) >> 6,
                     ((deletions[found_count - 1].index + stride + 1) >> 6) + 1});
  return true;
}

template <typename Rule, std::size_t... Pass>
bool run_iteration(BitTiles& tiles, std::vector<PassMarks>& marks, TileDeletion* deletions,
                   std::index_sequence<Pass...>) {
  bool changed = false;
  // In pass order: the fold over || would stop at the first change.
  ((changed |= run_pass<Rule, static_cast<int>(Pass)>(tiles, marks, deletions)), ...);
  return changed;
}

}  // namespace parallel_tiles_detail

// Runs the iterations of `Rule` on packed tiles.
template <typename Rule>
void thin_tiles_in_parallel_passes(BitTiles& tiles, int max_iter) {
  static_assert(Rule::passes >= 1 && Rule::passes <= 4, "passes per iteration");
  using namespace parallel_tiles_detail;
  if (max_iter <= 0) return;
  const R_xlen_t count = tiles.tile_count();
  std::vector<PassMarks> marks(Rule::passes, PassMarks(count));
  for (R_xlen_t i = 0; i < count; ++i) {
    if ((tiles.words()[i] & tiles.interior_mask(i)) != 0) marks[0].set(i);
  }
  for (int p = 1; p < Rule::passes; ++p) marks[p] = marks[0];
  // A pass deletes from each tile at most once, and writes one entry past
  // the last deletion. Left unwritten until used: most passes fill a small
  // part of it.
  std::unique_ptr<TileDeletion[]> deletions(new TileDeletion[count + 1]);
  int iteration = 0;
  while (run_iteration<Rule>(tiles, marks, deletions.get(),
                             std::make_index_sequence<Rule::passes>{})) {
    if (++iteration == max_iter) break;
  }
}

// Such a method on an image that may hold other values: pack, thin, unpack
// into the new result where it holds only 0 and 1, which packing finds out
// on the way; nothing for any other image.
template <typename Rule>
std::optional<ImageMatrix> thin_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  BitTiles tiles(image, border);
  if (!tiles.holds_only_zero_one()) return std::nullopt;
  thin_tiles_in_parallel_passes<Rule>(tiles, max_iter);
  ImageMatrix result = fresh_result_like(image);
  tiles.unpack(result.begin());
  return result;
}

// The fast path of such a method. For 0/1 images only.
template <typename Rule>
ImageMatrix thin_in_parallel_tiles(ImageMatrix image, int max_iter) {
  std::optional<ImageMatrix> result = thin_if_zero_one<Rule>(image, max_iter, TileBorder::keep);
  if (!result) Rcpp::stop("The fast path takes only images of 0 and 1.");
  return *result;
}

// The routine of such a method: the fast path where the image holds only 0
// and 1, else `literal` (on a padded copy, for TileBorder::background). The
// image is read once to find that out and pack it.
template <typename Rule>
ImageMatrix thin_by_tiles_or(ThinningPath literal, ImageMatrix image, int max_iter,
                             TileBorder border = TileBorder::keep) {
  if (std::optional<ImageMatrix> result = thin_if_zero_one<Rule>(image, max_iter, border)) {
    return *result;
  }
  if (border == TileBorder::background) return thin_on_padding(literal, image, max_iter);
  return literal(image, max_iter);
}

// A foreground pixel whose neighbours P2 ... P9 are bits 0 ... 7 of `code`.
inline Neighbourhood foreground_neighbourhood(int code) {
  Neighbourhood n;
  n.p[0] = 0;
  n.p[1] = 1;
  for (int k = 2; k <= 9; ++k) n.p[k] = (code >> (k - 2)) & 1;
  return n;
}

// The whole tile formula of one pass, as the engine applies it.
template <typename Rule, int Pass>
std::uint64_t tile_rule(const TileNeighbourhood<std::uint64_t>& n) {
  return Rule::template candidates<Pass, std::uint64_t>(n) &
         Rule::template deletable<Pass, std::uint64_t>(n);
}

// Each pass's rule on the 256 neighbourhoods of a foreground pixel, in two
// forms: "literal", from literal(neighbourhood, pass), the rule as the
// literal path applies it, and "tiles", from the tile formula. Element
// (code + 1, pass + 1) is true when the pixel is deleted.
template <typename Rule, typename Literal>
Rcpp::List rule_tables(Literal literal) {
  Rcpp::LogicalMatrix from_rule(256, Rule::passes);
  Rcpp::LogicalMatrix from_tiles(256, Rule::passes);
  for (int code = 0; code < 256; ++code) {
    for (int pass = 0; pass < Rule::passes; ++pass) {
      from_rule(code, pass) = literal(foreground_neighbourhood(code), pass);
    }
  }
  // Codes 64 * word ... 64 * word + 63 as the 64 pixels of one tile.
  for (int word = 0; word < 4; ++word) {
    TileNeighbourhood<std::uint64_t> n;
    std::uint64_t* planes[8] = {&n.p2, &n.p3, &n.p4, &n.p5, &n.p6, &n.p7, &n.p8, &n.p9};
    n.p1 = ~std::uint64_t(0);
    for (int k = 0; k < 8; ++k) {
      *planes[k] = 0;
      for (int b = 0; b < 64; ++b) {
        *planes[k] |= static_cast<std::uint64_t>(((word * 64 + b) >> k) & 1) << b;
      }
    }
    std::uint64_t found[4] = {0, 0, 0, 0};
    found[0] = tile_rule<Rule, 0>(n);
    if constexpr (Rule::passes > 1) found[1] = tile_rule<Rule, 1>(n);
    if constexpr (Rule::passes > 2) found[2] = tile_rule<Rule, 2>(n);
    if constexpr (Rule::passes > 3) found[3] = tile_rule<Rule, 3>(n);
    for (int pass = 0; pass < Rule::passes; ++pass) {
      for (int b = 0; b < 64; ++b) from_tiles(word * 64 + b, pass) = (found[pass] >> b) & 1;
    }
  }
  return Rcpp::List::create(Rcpp::Named("literal") = from_rule,
                            Rcpp::Named("tiles") = from_tiles);
}

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_PARALLEL_TILES_H
