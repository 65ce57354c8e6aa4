// A 0/1 image packed into 8 x 8 tiles of one 64-bit word, the storage of the
// bit-parallel thinning engines.
//
// Layout. Pixel (r, c) lies in tile row r / 8 + 1 and tile column c / 8 + 1,
// at bit 8 * (c % 8) + (r % 8): each byte of a tile is 8 consecutive rows of
// one column, so packing and unpacking R's column-major storage stay
// sequential. Tiles are stored column by column too: the tile at (tile row
// tr, tile column tc) has index tc * tile_rows() + tr, and the tiles next to
// tile i are i -+ 1 (north, south) and i -+ tile_rows() (west, east).
// A ring of zero tiles surrounds the image (tile rows 0 and tile_rows() - 1,
// tile columns 0 and tile_cols() - 1), and two zero words lie before the
// first tile and after the last, so every tile of the image has all eight
// neighbour tiles and a pair of consecutive tiles can be loaded anywhere
// in the grid: no test needs a bounds check. Bits of a tile that lie past
// the last row or column of the image are 0 and never change.
//
// Interior. Only interior pixels may change: with TileBorder::keep those
// off the outermost rows and columns (1 <= r <= nrow - 2, 1 <= c <= ncol - 2),
// as in the literal frame; with TileBorder::background every pixel, the
// zero ring then standing for background all round the image, which gives
// what padding the image with one row and column of 0 on each side,
// thinning and cropping would. interior_mask(i) has exactly their bits for
// tile i, so a rule applied to a whole tile can be masked once. Only the tiles of edge_tiles()
// (those holding an outermost row or column, padding, or the zero ring)
// have a mask other than all ones; the masks themselves are not stored, so
// the engines' working set stays one word per tile.
//
// Active tiles. A TileBitmap holds one bit per tile, in storage order, so
// the tiles to visit are read in the order they lie in memory; take_each()
// visits and clears them; a second level of one bit per 64 tiles lets the
// readers skip empty stretches by the word.
//
// The result. fresh_result_like() allocates the new R matrix (huge pages
// advised before its first write) carrying every attribute of the input,
// as a deep copy would; BitTiles::unpack() then fills it completely in one
// sequential write. Packing finds out on the way whether the image holds
// only 0 and 1; the tiles stand for the image only then.
#ifndef VASKO_THINNING_ENGINES_BIT_TILES_H
#define VASKO_THINNING_ENGINES_BIT_TILES_H

#include "image/streaming_stores.h"
#include "image/huge_pages.h"
#include "image/image_matrix.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The engines' inner loops call the small tile helpers once per tile; the
// compiler's own heuristics leave some of them as calls.
#if defined(__GNUC__) || defined(__clang__)
#define VASKO_TILE_INLINE inline __attribute__((always_inline))
#else
#define VASKO_TILE_INLINE inline
#endif

namespace vasko {

// Which pixels thinning may change (see Interior above).
enum class TileBorder { keep, background };

// Bit masks over one tile word.
constexpr std::uint64_t tile_row_0 = 0x0101010101010101ULL;   // row 0 of each column
constexpr std::uint64_t tile_row_7 = 0x8080808080808080ULL;   // row 7 of each column
constexpr std::uint64_t tile_column_0 = 0x00000000000000FFULL;
constexpr std::uint64_t tile_column_7 = 0xFF00000000000000ULL;

namespace tile_detail {

// Bit k of the result is p[k] when every p[k] is 0 or 1; `seen` collects
// the bitwise or of the values, which stays at most 1 only if they are.
#if defined(__SSE2__)
VASKO_TILE_INLINE unsigned pack_eight(const int* p, __m128i& seen) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
  seen = _mm_or_si128(seen, _mm_or_si128(low, high));
  const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
  // Moves each byte's bit 0 to its bit 7, where movemask reads it; the
  // bytes hold 0 or 1, so nothing spills into the next byte.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 7))) & 0xFFu;
}
// The same for sixteen values: bits 0-7 from p[0..7], bits 8-15 from
// p[8..15].
VASKO_TILE_INLINE unsigned pack_sixteen(const int* p, __m128i& seen) {
  const __m128i* v = reinterpret_cast<const __m128i*>(p);
  const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1);
  const __m128i c = _mm_loadu_si128(v + 2), d = _mm_loadu_si128(v + 3);
  seen = _mm_or_si128(seen, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
  const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 7)));
}
#endif
VASKO_TILE_INLINE unsigned pack_eight(const int* p, unsigned& seen) {
  unsigned bits = 0;
  for (int k = 0; k < 8; ++k) {
    seen |= static_cast<unsigned>(p[k]);
    bits |= (static_cast<unsigned>(p[k]) & 1u) << k;
  }
  return bits;
}

// The eight pixel values of every byte.
struct UnpackTable {
  std::array<std::array<int, 8>, 256> values{};
  constexpr UnpackTable() {
    for (int byte = 0; byte < 256; ++byte) {
      for (int k = 0; k < 8; ++k) values[byte][k] = (byte >> k) & 1;
    }
  }
};
inline constexpr UnpackTable unpack_table{};

}  // namespace tile_detail

// The pixels that a pass of a thinning engine deletes from one tile.
struct TileDeletion {
  R_xlen_t index;
  std::uint64_t pixels;
};

// One bit per tile, in the tiles' storage order, and above it one bit per
// word of 64 tiles that may hold a set bit, so that long runs of empty words
// are skipped 64 at a time.
class TileBitmap {
 public:
  explicit TileBitmap(R_xlen_t tile_count)
      : words_((tile_count + 63) / 64, 0), summary_((words_.size() + 63) / 64, 0) {}

  void set(R_xlen_t i) {
    words_[i >> 6] |= std::uint64_t(1) << (i & 63);
    summary_[i >> 12] |= std::uint64_t(1) << ((i >> 6) & 63);
  }
  bool contains(R_xlen_t i) const { return (words_[i >> 6] >> (i & 63)) & 1u; }
  std::size_t word_count() const { return words_.size(); }
  std::uint64_t* data() { return words_.data(); }
  const std::uint64_t* data() const { return words_.data(); }
  // Bit k of summary()[s] is set whenever word 64 * s + k is not 0.
  std::size_t summary_count() const { return summary_.size(); }
  const std::uint64_t* summary() const { return summary_.data(); }
  // After the caller has cleared every word itself.
  void clear_summary() { std::fill(summary_.begin(), summary_.end(), 0); }

  // Calls f(i) for every set tile i in increasing order, clearing each.
  template <typename F>
  void take_each(F f) {
    for (std::size_t s = 0; s < summary_.size(); ++s) {
      const std::uint64_t words_in_use = summary_[s];
      summary_[s] = 0;
      for_each_bit(words_in_use, static_cast<R_xlen_t>(s) * 64, [&](R_xlen_t w) {
        const std::uint64_t bits = words_[w];
        words_[w] = 0;
        for_each_bit(bits, w * 64, f);
      });
    }
  }

  // Calls f(base + k) for every set bit k of `bits`, in increasing order.
  template <typename F>
  static void for_each_bit(std::uint64_t bits, R_xlen_t base, F f) {
    while (bits != 0) {
      f(base + lowest_bit(bits));
      bits &= bits - 1;
    }
  }

  static int lowest_bit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(bits);
#else
    int k = 0;
    while (((bits >> k) & 1u) == 0) ++k;
    return k;
#endif
  }

 private:
  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> summary_;
};

class BitTiles {
 public:
  // Packs `image`. The tiles mean something only if it holds nothing but
  // 0 and 1, which holds_only_zero_one() tells.
  explicit BitTiles(const ImageMatrix& image, TileBorder border = TileBorder::keep)
      : nrow_(image.nrow()),
        ncol_(image.ncol()),
        tile_rows_((static_cast<R_xlen_t>(nrow_) + 7) / 8 + 2),
        tile_cols_((static_cast<R_xlen_t>(ncol_) + 7) / 8 + 2),
        storage_(tile_rows_ * tile_cols_ + 2 * guard, 0),
        row_masks_(tile_rows_, 0),
        column_masks_(tile_cols_, 0),
        edge_(tile_rows_ * tile_cols_) {
    pack(image.begin());
    mark_interior(border == TileBorder::background ? 0 : 1);
  }

  bool holds_only_zero_one() const { return only_zero_one_; }
  int nrow() const { return nrow_; }
  int ncol() const { return ncol_; }
  // The index step from one tile column to the next.
  R_xlen_t tile_rows() const { return tile_rows_; }
  R_xlen_t tile_cols() const { return tile_cols_; }
  R_xlen_t tile_count() const { return tile_rows_ * tile_cols_; }
  R_xlen_t index(R_xlen_t tile_row, R_xlen_t tile_col) const {
    return tile_col * tile_rows_ + tile_row;
  }

  // Tile i at words()[i]; words()[-2] ... words()[tile_count() + 1] exist.
  std::uint64_t* words() { return storage_.data() + guard; }
  const std::uint64_t* words() const { return storage_.data() + guard; }
  std::uint64_t interior_mask(R_xlen_t i) const {
    if (!edge_.contains(i)) return ~std::uint64_t(0);
    return row_masks_[i % tile_rows_] & column_masks_[i / tile_rows_];
  }
  // The tiles whose interior mask is not all ones.
  const TileBitmap& edge_tiles() const { return edge_; }

  // Writes every pixel of the image into `target` (nrow * ncol ints, laid
  // out like the image). A large result goes past the cache with streaming
  // stores: it will not fit there anyway, and ordinary stores would first
  // read every line of it from memory.
  void unpack(int* target) const {
    const bool stream = static_cast<std::size_t>(nrow_) * static_cast<std::size_t>(ncol_) *
                            sizeof(int) >= streaming_threshold;
    // Rows are unpacked through this buffer, a multiple of 8 long, when
    // streamed.
    constexpr int chunk = 2048;
    alignas(16) int buffer[chunk];
    for (int c = 0; c < ncol_; ++c) {
      int* column = target + static_cast<R_xlen_t>(c) * nrow_;
      const std::uint64_t* tile = words() + index(1, c / 8 + 1);
      const int shift = 8 * (c % 8);
      if (!stream) {
        unpack_rows(tile, shift, nrow_, column);
        continue;
      }
      for (int r = 0; r < nrow_; r += chunk, tile += chunk / 8) {
        const int count = std::min(chunk, nrow_ - r);
        unpack_rows(tile, shift, count, buffer);
        stream_ints(column + r, buffer, static_cast<std::size_t>(count));
      }
    }
    if (stream) streamed_stores_done();
  }

 private:
  static constexpr R_xlen_t guard = 2;
  static constexpr std::size_t streaming_threshold = std::size_t(4) << 20;

  // The first `count` rows of one column, byte `shift / 8` of the tiles
  // from `tile` down.
  static void unpack_rows(const std::uint64_t* tile, int shift, int count, int* to) {
    int r = 0;
    for (; count - r >= 8; r += 8, ++tile) {
      const unsigned byte = static_cast<unsigned>(*tile >> shift) & 0xFFu;
      std::memcpy(to + r, tile_detail::unpack_table.values[byte].data(), 8 * sizeof(int));
    }
    for (int k = 0; k < count - r; ++k) to[r + k] = static_cast<int>((*tile >> (shift + k)) & 1u);
  }

  // One sequential read of the image, which also finds out whether it
  // holds only 0 and 1.
  void pack(const int* source) {
    std::uint64_t* tiles = words();
    unsigned seen = 0;
#if defined(__SSE2__)
    __m128i seen_vector = _mm_setzero_si128();
#else
    unsigned& seen_vector = seen;
#endif
    // The eight columns of a tile column at once: each tile is written
    // whole, once, and reading eight streams side by side draws more from
    // memory than one.
    for (int first = 0; first < ncol_; first += 8) {
      const int width = std::min(8, ncol_ - first);
      const int* column[8];
      for (int k = 0; k < width; ++k) column[k] = source + static_cast<R_xlen_t>(first + k) * nrow_;
      std::uint64_t* tile = tiles + index(1, first / 8 + 1);
      int r = 0;
#if defined(__SSE2__)
      for (; nrow_ - r >= 16; r += 16, tile += 2) {
        std::uint64_t upper = 0, lower = 0;
        for (int k = 0; k < width; ++k) {
          const std::uint64_t bits = tile_detail::pack_sixteen(column[k] + r, seen_vector);
          upper |= (bits & 0xFFu) << (8 * k);
          lower |= (bits >> 8) << (8 * k);
        }
        tile[0] = upper;
        tile[1] = lower;
      }
#endif
      for (; nrow_ - r >= 8; r += 8, ++tile) {
        std::uint64_t bits = 0;
        for (int k = 0; k < width; ++k) {
          bits |= static_cast<std::uint64_t>(tile_detail::pack_eight(column[k] + r, seen_vector))
                  << (8 * k);
        }
        *tile = bits;
      }
      if (r == nrow_) continue;
      std::uint64_t bits = 0;
      for (int k = 0; k < width; ++k) {
        for (int j = 0; j < nrow_ - r; ++j) {
          seen |= static_cast<unsigned>(column[k][r + j]);
          bits |= static_cast<std::uint64_t>(column[k][r + j] & 1) << (8 * k + j);
        }
      }
      *tile = bits;
    }
#if defined(__SSE2__)
    alignas(16) unsigned lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), seen_vector);
    seen |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
    only_zero_one_ = seen <= 1u;
  }

  // The interior leaves `margin` rows and columns on each side. Only tile
  // rows 1 and tile_rows() - 2 hold a row that is not interior (the margin
  // and the padding after row nrow - 1), and likewise for columns; the zero
  // ring has no interior bit at all.
  void mark_interior(int margin) {
    for (int r = margin; r < nrow_ - margin; ++r) row_masks_[r / 8 + 1] |= tile_row_0 << (r % 8);
    for (int c = margin; c < ncol_ - margin; ++c) {
      column_masks_[c / 8 + 1] |= tile_column_0 << (8 * (c % 8));
    }
    const R_xlen_t edge_rows[4] = {0, 1, tile_rows_ - 2, tile_rows_ - 1};
    const R_xlen_t edge_cols[4] = {0, 1, tile_cols_ - 2, tile_cols_ - 1};
    auto mark_if_partial = [&](R_xlen_t tr, R_xlen_t tc) {
      if ((row_masks_[tr] & column_masks_[tc]) != ~std::uint64_t(0)) edge_.set(index(tr, tc));
    };
    for (R_xlen_t tc = 0; tc < tile_cols_; ++tc) {
      for (R_xlen_t tr : edge_rows) mark_if_partial(tr, tc);
    }
    for (R_xlen_t tc : edge_cols) {
      for (R_xlen_t tr = 0; tr < tile_rows_; ++tr) mark_if_partial(tr, tc);
    }
  }

  int nrow_;
  int ncol_;
  R_xlen_t tile_rows_;
  R_xlen_t tile_cols_;
  std::vector<std::uint64_t> storage_;
  std::vector<std::uint64_t> row_masks_;     // one byte, repeated
  std::vector<std::uint64_t> column_masks_;  // whole bytes
  TileBitmap edge_;
  bool only_zero_one_ = false;
};

// The neighbour planes of a tile: bit b of pk is neighbour Pk of the pixel
// at bit b (naming: image/image_matrix.h). W is one tile word or a vector
// of consecutive tiles (see load_tiles).
template <typename W>
struct TileNeighbourhood {
  W p1, p2, p3, p4, p5, p6, p7, p8, p9;
};

// Each plane holds, at every pixel, the pixel next to it on one side;
// `centre` is the tile, the other argument its neighbour tile on that side.
template <typename W>
VASKO_TILE_INLINE W from_north(W centre, W north) {
  return ((centre << 1) & ~tile_row_0) | ((north >> 7) & tile_row_0);
}
template <typename W>
VASKO_TILE_INLINE W from_south(W centre, W south) {
  return ((centre >> 1) & ~tile_row_7) | ((south << 7) & tile_row_7);
}
template <typename W>
VASKO_TILE_INLINE W from_east(W centre, W east) {
  return (centre >> 8) | (east << 56);
}
template <typename W>
VASKO_TILE_INLINE W from_west(W centre, W west) {
  return (centre << 8) | (west >> 56);
}

// sizeof(W) / 8 consecutive tiles from words[i] on.
template <typename W>
VASKO_TILE_INLINE W load_tiles(const std::uint64_t* words, R_xlen_t i) {
  W w;
  std::memcpy(&w, words + i, sizeof(W));
  return w;
}

// The tile and its four direct neighbour planes (p1, p2, p4, p6, p8), from
// five tiles: enough for a cheap first test.
template <typename W>
VASKO_TILE_INLINE void direct_tile_neighbours(const std::uint64_t* words, R_xlen_t i,
                                              R_xlen_t stride, TileNeighbourhood<W>& t) {
  const W c = load_tiles<W>(words, i);
  t.p1 = c;
  t.p2 = from_north(c, load_tiles<W>(words, i - 1));
  t.p4 = from_east(c, load_tiles<W>(words, i + stride));
  t.p6 = from_south(c, load_tiles<W>(words, i + 1));
  t.p8 = from_west(c, load_tiles<W>(words, i - stride));
}

// The diagonal planes (p3, p5, p7, p9), once the direct ones are filled in.
template <typename W>
VASKO_TILE_INLINE void diagonal_tile_neighbours(const std::uint64_t* words, R_xlen_t i,
                                                R_xlen_t stride, TileNeighbourhood<W>& t) {
  const W e = load_tiles<W>(words, i + stride);
  const W w = load_tiles<W>(words, i - stride);
  t.p3 = from_east(t.p2, from_north(e, load_tiles<W>(words, i + stride - 1)));
  t.p5 = from_east(t.p6, from_south(e, load_tiles<W>(words, i + stride + 1)));
  t.p7 = from_west(t.p6, from_south(w, load_tiles<W>(words, i - stride + 1)));
  t.p9 = from_west(t.p2, from_north(w, load_tiles<W>(words, i - stride - 1)));
}

template <typename W>
VASKO_TILE_INLINE TileNeighbourhood<W> tile_neighbourhood(const std::uint64_t* words, R_xlen_t i,
                                                          R_xlen_t stride) {
  TileNeighbourhood<W> t;
  direct_tile_neighbours(words, i, stride, t);
  diagonal_tile_neighbours(words, i, stride, t);
  return t;
}

// A new integer matrix of the shape of `image`, with every attribute of it
// (duplicated, as a deep copy has them) and its elements not yet written:
// the caller fills all of them.
inline ImageMatrix fresh_result_like(const ImageMatrix& image) {
  const R_xlen_t size = Rf_xlength(image);
  SEXP result = PROTECT(Rf_allocVector(INTSXP, size));
  advise_huge_pages(INTEGER(result), static_cast<std::size_t>(size) * sizeof(int));
  DUPLICATE_ATTRIB(result, image);
  ImageMatrix handle(result);
  UNPROTECT(1);
  return handle;
}

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_BIT_TILES_H
