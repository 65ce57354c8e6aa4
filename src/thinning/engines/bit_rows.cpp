// Packing a 0/1 image into row words and writing the result back.
#include "thinning/engines/bit_rows.h"

#include "image/huge_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using std::uint64_t;

// Transposes a 64 x 64 bit matrix in place: bit j of a[i] trades places
// with bit i of a[j]. Each round swaps the off-diagonal blocks of the
// blocks of the round before: 32 x 32, then 16 x 16, ..., 1 x 1.
void transpose_64(uint64_t (&a)[64]) {
  uint64_t mask = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, mask ^= mask << j) {
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const uint64_t t = ((a[k] >> j) ^ a[k | j]) & mask;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
  }
}

// Bit i of the result is 1 where source[i] is 1, when the values are 0 or
// 1; `seen` collects the bitwise or of the values, which stays at most 1
// only if they are.
uint64_t pack_run(const int* source, int n, unsigned& seen) {
  uint64_t word = 0;
  int i = 0;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i* p = reinterpret_cast<const __m128i*>(source + i);
    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
    const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
    any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    // For 0/1 values the bytes are 0/1 too; bit 0 of each moves to bit 7.
    const __m128i bytes = _mm_slli_epi16(_mm_packs_epi16(_mm_packs_epi32(a, b),
                                                         _mm_packs_epi32(c, d)), 7);
    word |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes))) << i;
  }
  alignas(16) unsigned lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), any);
  seen |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
  for (; i < n; ++i) {
    seen |= static_cast<unsigned>(source[i]);
    word |= static_cast<uint64_t>(source[i] & 1) << i;
  }
  return word;
}

// The four pixels of each nibble value, as integers.
struct NibbleTable {
  alignas(16) int values[16][4];
  NibbleTable() {
    for (int v = 0; v < 16; ++v) {
      for (int b = 0; b < 4; ++b) values[v][b] = (v >> b) & 1;
    }
  }
};
const NibbleTable nibbles;

// Writes bit i of `word` into target[i], for i < n. The result is written
// once and read again only by R, so aligned groups of four go straight to
// memory (non-temporal stores) instead of reading each line first.
void unpack_run(uint64_t word, int* target, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i < n && reinterpret_cast<std::uintptr_t>(target + i) % 16 != 0; ++i) {
    target[i] = static_cast<int>((word >> i) & 1);
  }
  for (; i + 4 <= n; i += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(target + i),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(
                         nibbles.values[(word >> i) & 15])));
  }
#else
  for (; i + 4 <= n; i += 4) {
    std::memcpy(target + i, nibbles.values[(word >> i) & 15], sizeof nibbles.values[0]);
  }
#endif
  for (; i < n; ++i) target[i] = static_cast<int>((word >> i) & 1);
}

int block_extent(R_xlen_t total, R_xlen_t block) {
  return static_cast<int>(std::min<R_xlen_t>(64, total - 64 * block));
}

}  // namespace

namespace vasko {

BitRows::BitRows(const ImageMatrix& image, bool whole_image)
    : nrow_(image.nrow()),
      ncol_(image.ncol()),
      first_row_(whole_image ? 0 : 1),
      last_row_(whole_image ? nrow_ - 1 : nrow_ - 2),
      whole_image_(whole_image),
      words_per_row_((static_cast<R_xlen_t>(ncol_) + 63) / 64),
      stride_(words_per_row_ + 2),
      inverse_stride_(1.0 / static_cast<double>(stride_)),
      words_(static_cast<std::size_t>((static_cast<R_xlen_t>(nrow_) + 4) * stride_), 0),
      interior_columns_(static_cast<std::size_t>(words_per_row_), 0) {
  if (first_row_ <= last_row_) {
    first_movable_ = index(first_row_, 0);
    last_movable_ = index(last_row_, words_per_row_ - 1);
  }
  for (int c = whole_image ? 0 : 1; c <= (whole_image ? ncol_ - 1 : ncol_ - 2); ++c) {
    interior_columns_[c >> 6] |= uint64_t{1} << (c & 63);
  }
  const R_xlen_t row_blocks = (static_cast<R_xlen_t>(nrow_) + 63) / 64;
  if (row_blocks == 0 || words_per_row_ == 0) return;

  // Columns first, read in storage order: word (c, b) holds rows
  // 64 b ... 64 b + 63 of column c.
  std::vector<uint64_t> columns(static_cast<std::size_t>(ncol_ * row_blocks));
  const int* source = image.begin();
  unsigned seen = 0;
  for (R_xlen_t c = 0; c < ncol_; ++c) {
    const int* column = source + c * nrow_;
    for (R_xlen_t b = 0; b < row_blocks; ++b) {
      columns[c * row_blocks + b] = pack_run(column + 64 * b, block_extent(nrow_, b), seen);
    }
  }
  zero_one_ = seen <= 1;
  if (!zero_one_) return;
  uint64_t block[64];
  for (R_xlen_t b = 0; b < row_blocks; ++b) {
    const int rows = block_extent(nrow_, b);
    for (R_xlen_t w = 0; w < words_per_row_; ++w) {
      const int cols = block_extent(ncol_, w);
      for (int j = 0; j < 64; ++j) {
        block[j] = j < cols ? columns[(64 * w + j) * row_blocks + b] : 0;
      }
      transpose_64(block);
      for (int i = 0; i < rows; ++i) words_[index(static_cast<int>(64 * b + i), w)] = block[i];
    }
  }
}

ImageMatrix BitRows::to_image(const ImageMatrix& like) const {
  const R_xlen_t size = static_cast<R_xlen_t>(nrow_) * ncol_;
  Rcpp::Shield<SEXP> result(Rf_allocVector(INTSXP, size));
  DUPLICATE_ATTRIB(result, like);
  int* target = INTEGER(result);
  // Written once, in order: huge pages spare most of the page faults.
  advise_huge_pages(target, static_cast<std::size_t>(size) * sizeof(int));

  const R_xlen_t row_blocks = (static_cast<R_xlen_t>(nrow_) + 63) / 64;
  std::vector<uint64_t> columns(static_cast<std::size_t>(ncol_ * row_blocks));
  uint64_t block[64];
  for (R_xlen_t b = 0; b < row_blocks; ++b) {
    const int rows = block_extent(nrow_, b);
    for (R_xlen_t w = 0; w < words_per_row_; ++w) {
      const int cols = block_extent(ncol_, w);
      for (int i = 0; i < 64; ++i) {
        block[i] = i < rows ? words_[index(static_cast<int>(64 * b + i), w)] : 0;
      }
      transpose_64(block);
      for (int j = 0; j < cols; ++j) columns[(64 * w + j) * row_blocks + b] = block[j];
    }
  }
  for (R_xlen_t c = 0; c < ncol_; ++c) {
    int* column = target + c * nrow_;
    for (R_xlen_t b = 0; b < row_blocks; ++b) {
      unpack_run(columns[c * row_blocks + b], column + 64 * b, block_extent(nrow_, b));
    }
  }
#if defined(__SSE2__)
  // The streamed stores are ordered before R reads the result.
  _mm_sfence();
#endif
  return ImageMatrix(static_cast<SEXP>(result));
}

}  // namespace vasko
