// The work runs on a copy of the volume with one bit per voxel: the three
// planes a voxel's neighbourhood spans then stay in the first-level cache,
// and a row's border voxels are found 64 at a time.
//
// Why skipping rows is exact: a candidate whose neighbourhood does not
// change before its re-check is still simple there and so is deleted. So
// after a direction's scan, a voxel whose 3 x 3 x 3 neighbourhood has not
// changed since is not a candidate of that direction, and its row need not
// be scanned until a voxel of the 3 x 3 rows around it is deleted. Each
// direction keeps the set of rows near a deletion since its last scan.
#include "thinning/engines/lee_kashyap_chu_engine.h"

#include "thinning/engines/lee_kashyap_chu_tables.h"
#include "thinning/thinning_methods.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace vasko {

namespace {

// The line of unpadded (p, r) = (0, 0).
inline R_xlen_t lines_offset(const LkcVolume& v) { return (v.R + 2) + 1; }

inline std::uint64_t load64(const std::uint8_t* at) {
  std::uint64_t x;
  std::memcpy(&x, at, 8);
  return x;
}

// The padded volume as rows of bits: bit c of a row is padded column c.
// Each row has whole words and one spare word, so that eight bytes can be
// loaded at any byte of it and a word's right-hand neighbour always exists.
struct BitVolume {
  R_xlen_t row_bytes = 0;
  R_xlen_t plane_bytes = 0;
  std::vector<std::uint8_t> bits;

  std::uint8_t* line(R_xlen_t l) { return bits.data() + l * row_bytes; }
};

BitVolume bit_frame(const LkcVolume& v) {
  BitVolume b;
  const R_xlen_t words = (v.row + 63) / 64 + 1;
  b.row_bytes = 8 * words;
  b.plane_bytes = b.row_bytes * (v.R + 2);
  const R_xlen_t lines = static_cast<R_xlen_t>(v.P + 2) * (v.R + 2);
  b.bits.assign(static_cast<std::size_t>(lines * b.row_bytes), 0);
  return b;
}

// The copies between R's array and the bits go a byte of eight columns at
// a time, with the axis that is contiguous in R's array (rows) innermost:
// the inner axis runs along R's array, the outer one across it.
struct Sweep {
  int inner_n, outer_n;
  R_xlen_t inner_line, outer_line;  // line steps
  R_xlen_t outer_step;              // R offset of one outer step
};

Sweep sweep_of(const LkcVolume& v) {
  const R_xlen_t lines_per_plane = v.R + 2;
  if (v.step_p == 1) return {v.P, v.R, lines_per_plane, 1, v.step_r};
  // A plane: rows (r) are contiguous, and p has extent 1.
  return {v.R, v.P, 1, lines_per_plane, 0};
}

// Eight values of the contiguous axis as eight bytes (one byte each, 0 or
// 1 when the image is binary), with every value ORed into `seen`.
inline std::uint64_t eight_bytes(const std::uint8_t* in, std::uint64_t& seen) {
  const std::uint64_t x = load64(in);
  seen |= x;
  return x;
}

inline std::uint64_t eight_bytes(const int* in, std::uint64_t& seen) {
  std::uint64_t x = 0;
  for (int j = 0; j < 8; j += 2) {
    // Two values per load: the low byte of each goes to byte j and j + 1.
    std::uint64_t two;
    std::memcpy(&two, in + j, 8);
    seen |= two;
    x |= ((two & 0xFFu) | ((two >> 24) & 0xFF00u)) << (8 * j);
  }
  return x;
}

// The image held only 0 and 1.
inline bool zero_one(std::uint64_t seen, const std::uint8_t*) {
  return (seen & ~UINT64_C(0x0101010101010101)) == 0;
}
inline bool zero_one(std::uint64_t seen, const int*) {
  return (seen & ~UINT64_C(0x0000000100000001)) == 0;
}

// Byte m of a padded row holds padded columns 8 m, ..., 8 m + 7, that is
// columns c = 8 m - 1, ..., 8 m + 6 of the image. A byte is made from eight
// runs of R's array side by side (the eight columns at eight consecutive
// voxels of the contiguous axis), eight bytes a step, and the columns
// outside the image read from a run of zeros. Blocks of outer lines keep
// the runs read from each column long and the rows written in the cache.
template <typename T>
bool pack_input(const LkcVolume& v, const T* image, BitVolume& b) {
  const Sweep s = sweep_of(v);
  const R_xlen_t first_line = lines_offset(v);
  const R_xlen_t inner_bytes = s.inner_line * b.row_bytes;
  const int groups = v.C / 8 + 1;
  const std::vector<T> zeros(static_cast<std::size_t>(s.inner_n) + 8, T(0));
  constexpr int block = 16;
  std::uint64_t seen = 0;
  const int tail = s.inner_n % 8;
  for (int o0 = 0; o0 < s.outer_n; o0 += block) {
    const int o1 = std::min(s.outer_n, o0 + block);
    for (int m = 0; m < groups; ++m) {
      const T* column[8];
      for (int j = 0; j < 8; ++j) {
        const R_xlen_t c = 8 * static_cast<R_xlen_t>(m) - 1 + j;
        column[j] = (c >= 0 && c < v.C) ? image + c * v.step_c : nullptr;
      }
      for (int o = o0; o < o1; ++o) {
        const T* in[8];
        for (int j = 0; j < 8; ++j) {
          in[j] = column[j] != nullptr ? column[j] + o * s.outer_step : zeros.data();
        }
        std::uint8_t* out = b.line(first_line + o * s.outer_line) + m;
        int i = 0;
        for (; i + 8 <= s.inner_n; i += 8, out += 8 * inner_bytes) {
          std::uint64_t bits = 0;
          for (int j = 0; j < 8; ++j) bits |= eight_bytes(in[j] + i, seen) << j;
          for (int k = 0; k < 8; ++k) out[k * inner_bytes] = static_cast<std::uint8_t>(bits >> (8 * k));
        }
        if (tail != 0) {
          // The last values through a buffer of eight, zeros after them.
          std::uint64_t bits = 0;
          for (int j = 0; j < 8; ++j) {
            T last[8] = {};
            for (int k = 0; k < tail; ++k) last[k] = in[j][i + k];
            bits |= eight_bytes(last, seen) << j;
          }
          for (int k = 0; k < tail; ++k) out[k * inner_bytes] = static_cast<std::uint8_t>(bits >> (8 * k));
        }
      }
    }
    if (!zero_one(seen, image)) return false;
  }
  return true;
}

// Eight bytes of 0/1 as eight values of the result.
inline void put_eight(std::uint64_t x, std::uint8_t* to) { std::memcpy(to, &x, 8); }

inline void put_eight(std::uint64_t x, int* to) {
  for (int k = 0; k < 8; ++k) to[k] = static_cast<int>((x >> (8 * k)) & 1u);
}

// The way back, in pack_input()'s order: eight rows' byte m gathered, then
// written out as eight runs of R's array, one per column.
template <typename T>
void write_result(const LkcVolume& v, const BitVolume& b, T* data) {
  const Sweep s = sweep_of(v);
  const R_xlen_t first_line = lines_offset(v);
  const R_xlen_t inner_bytes = s.inner_line * b.row_bytes;
  const int groups = v.C / 8 + 1;
  constexpr int block = 16;
  const int tail = s.inner_n % 8;
  for (int o0 = 0; o0 < s.outer_n; o0 += block) {
    const int o1 = std::min(s.outer_n, o0 + block);
    for (int m = 0; m < groups; ++m) {
      // Columns 8 m - 1 + j, for the j inside the image.
      const int j0 = m == 0 ? 1 : 0;
      const int j1 = static_cast<int>(std::min<R_xlen_t>(8, v.C + 1 - 8 * static_cast<R_xlen_t>(m)));
      const R_xlen_t column = (8 * static_cast<R_xlen_t>(m) - 1) * v.step_c;
      for (int o = o0; o < o1; ++o) {
        const std::uint8_t* from = b.bits.data() + (first_line + o * s.outer_line) * b.row_bytes + m;
        T* to = data + o * s.outer_step;
        int i = 0;
        for (; i + 8 <= s.inner_n; i += 8, from += 8 * inner_bytes) {
          std::uint64_t bits = 0;
          for (int k = 0; k < 8; ++k) bits |= static_cast<std::uint64_t>(from[k * inner_bytes]) << (8 * k);
          for (int j = j0; j < j1; ++j) put_eight((bits >> j) & UINT64_C(0x0101010101010101), to + (column + j * v.step_c + i));
        }
        for (int k = 0; k < tail; ++k) {
          const unsigned int byte = from[k * inner_bytes];
          for (int j = j0; j < j1; ++j) to[column + j * v.step_c + i + k] = static_cast<T>((byte >> j) & 1u);
        }
      }
    }
  }
}

// The result in R's storage: raw for a raw volume, a byte a voxel (a fresh
// int32 result of a large volume costs more in page faults than sparse
// thinning does), integer otherwise. It is not advised to huge pages
// (image/huge_pages.h): measured here, that made later calls faster but a
// first call in a fresh process up to three times slower.
Rcpp::RObject result_of(const LkcVolume& v, const BitVolume& b, SEXP image) {
  const bool bytes = TYPEOF(image) == RAWSXP;
  Rcpp::RObject out(Rf_allocVector(bytes ? RAWSXP : INTSXP, v.shape.size()));
  out.attr("dim") = Rf_getAttrib(image, R_DimSymbol);
  if (bytes) {
    write_result(v, b, RAW(out));
  } else {
    write_result(v, b, INTEGER(out));
  }
  return out;
}

bool load_bits(const LkcVolume& v, SEXP image, BitVolume& b) {
  switch (TYPEOF(image)) {
    case INTSXP:
    case LGLSXP:
      return pack_input(v, INTEGER(image), b);
    case RAWSXP:
      return pack_input(v, RAW(image), b);
    default:
      Rcpp::stop("The volume must be an integer, logical or raw array.");
  }
}

// Bits c - 1, c, c + 1 of the row at `row`.
inline std::uint32_t three_bits(const std::uint8_t* row, R_xlen_t c) {
  const R_xlen_t first = c - 1;
  return static_cast<std::uint32_t>(load64(row + (first >> 3)) >> (first & 7)) & 7u;
}

// The 27-bit mask of voxel c of the row at `row`.
inline std::uint32_t mask_at(const std::uint8_t* row, R_xlen_t c, R_xlen_t row_bytes,
                             R_xlen_t plane_bytes) {
  const std::uint8_t* low = row - plane_bytes;
  const std::uint8_t* high = row + plane_bytes;
  return three_bits(low - row_bytes, c) | three_bits(low, c) << 3 |
         three_bits(low + row_bytes, c) << 6 | three_bits(row - row_bytes, c) << 9 |
         three_bits(row, c) << 12 | three_bits(row + row_bytes, c) << 15 |
         three_bits(high - row_bytes, c) << 18 | three_bits(high, c) << 21 |
         three_bits(high + row_bytes, c) << 24;
}

// The three rows around `line` in each of the three planes around it.
inline void prefetch_rows(const BitVolume& b, R_xlen_t line) {
  const std::uint8_t* here = b.bits.data() + (line - 1) * b.row_bytes;
  for (int dp = -1; dp <= 1; ++dp) {
    const std::uint8_t* first = here + dp * b.plane_bytes;
    for (R_xlen_t at = 0; at < 3 * b.row_bytes; at += 64) __builtin_prefetch(first + at);
    __builtin_prefetch(first + 3 * b.row_bytes - 1);
  }
}

// The bytes of voxel c's neighbourhood.
inline void prefetch_around(const BitVolume& b, R_xlen_t line, R_xlen_t c) {
  const std::uint8_t* here = b.bits.data() + line * b.row_bytes + ((c - 1) >> 3);
  for (int dp = -1; dp <= 1; ++dp) {
    for (int dr = -1; dr <= 1; ++dr) __builtin_prefetch(here + dp * b.plane_bytes + dr * b.row_bytes);
  }
}

struct Candidate {
  std::uint32_t line;
  std::uint32_t c;
  // The neighbourhood it passed the tests in.
  std::uint32_t mask;
};

// A set of padded rows (lines), a bit each, so that a scan steps over 64
// rows that need no look at a time.
struct LineSet {
  std::vector<std::uint64_t> words;

  explicit LineSet(R_xlen_t lines) : words(static_cast<std::size_t>(lines / 64 + 2), 0) {}
  void add(R_xlen_t l) { words[l >> 6] |= std::uint64_t(1) << (l & 63); }
  // Lines l - 1, l and l + 1.
  void add_three(R_xlen_t l) {
    const R_xlen_t first = l - 1;
    const int bit = static_cast<int>(first & 63);
    words[first >> 6] |= std::uint64_t(7) << bit;
    if (bit > 61) words[(first >> 6) + 1] |= std::uint64_t(7) >> (64 - bit);
  }
};

void lee_kashyap_chu_fast_work(const LkcVolume& v, BitVolume& b, int max_iter,
                               bool keep_border) {
  const lkc::EulerTables& euler = lkc::euler_tables();
  R_xlen_t unused[6];
  const int count = lkc_borders(v, unused);
  const LkcRange range = lkc_range(v, keep_border);
  const R_xlen_t row_bytes = b.row_bytes, plane_bytes = b.plane_bytes;
  const R_xlen_t rows_per_plane = v.R + 2;
  const R_xlen_t lines = (v.P + 2) * rows_per_plane;
  // The borders in lkc_borders()'s order: the neighbour in another row (its
  // byte offset), or in the same row one column before or after.
  const R_xlen_t other_row[6] = {-row_bytes, row_bytes, 0, 0, plane_bytes, -plane_bytes};
  const int along_row[6] = {0, 0, 1, -1, 0, 0};
  // Padded columns that may be deleted, as words of the row.
  const R_xlen_t c_first = range.c0 + 1, c_end = range.c1 + 1;
  const R_xlen_t k_first = c_first / 64, k_last = (c_end - 1) / 64;
  // The rows that may hold a candidate: inside the range and not yet found
  // empty (a row only loses voxels).
  LineSet live(lines);
  // Rows of up to 32 words also keep which of their words may still hold
  // voxels, so that a scan skips the empty stretches of a row.
  const bool by_word = k_last < 32;
  std::vector<std::uint32_t> occupied(by_word ? static_cast<std::size_t>(lines) : 0);
  if (c_end > c_first) {
    for (int p = range.p0; p < range.p1; ++p) {
      for (int r = range.r0; r < range.r1; ++r) {
        const R_xlen_t line = (p + 1) * rows_per_plane + (r + 1);
        const std::uint8_t* here = b.line(line);
        std::uint32_t words = 0;
        for (R_xlen_t k = k_first; k <= k_last; ++k) {
          if (load64(here + 8 * k) != 0) words |= std::uint32_t(1) << (k & 31);
        }
        if (words != 0) live.add(line);
        if (by_word) occupied[static_cast<std::size_t>(line)] = words;
      }
    }
  }
  // Per direction, the rows to scan: near a deletion since its last scan.
  std::vector<LineSet> dirty(static_cast<std::size_t>(count), live);
  std::vector<std::uint64_t> todo(live.words.size());
  // A direction's pass collects its candidates plane by plane, then
  // re-checks them all. (Re-checking plane p - 1 right after collecting
  // plane p would give the same deletions, but measured slower.)
  std::vector<Candidate> collected;
  bool changed = false;
  int d = 0;
  auto collect = [&](int p) {
    const R_xlen_t lo = (p + 1) * rows_per_plane, hi = lo + rows_per_plane;
    for (R_xlen_t w = lo >> 6; w <= (hi - 1) >> 6; ++w) {
      std::uint64_t rows = todo[static_cast<std::size_t>(w)] & live.words[static_cast<std::size_t>(w)];
      if (64 * w < lo) rows &= ~std::uint64_t(0) << (lo - 64 * w);
      if (hi - 64 * w < 64) rows &= (std::uint64_t(1) << (hi - 64 * w)) - 1u;
      while (rows != 0) {
        const R_xlen_t line = 64 * w + __builtin_ctzll(rows);
        rows &= rows - 1u;
        // A large volume's bits do not stay in the cache from pass to
        // pass: ask for the rows of the row after next.
        const std::uint64_t later = rows & (rows - 1u);
        if (later != 0) prefetch_rows(b, 64 * w + __builtin_ctzll(later));
        std::uint8_t* here = b.line(line);
        const std::uint8_t* beside = here + other_row[d];
        std::uint64_t any = 0;
        std::uint32_t words = by_word ? occupied[static_cast<std::size_t>(line)] : 0;
        for (R_xlen_t k = k_first; k <= k_last; ++k) {
          if (by_word) {
            // The next word that may hold voxels.
            if (words == 0) break;
            k = __builtin_ctz(words);
            words &= words - 1u;
          }
          const std::uint64_t word = load64(here + 8 * k);
          if (by_word && word == 0) {
            occupied[static_cast<std::size_t>(line)] &= ~(std::uint32_t(1) << k);
            continue;
          }
          any |= word;
          std::uint64_t next_to;
          if (along_row[d] == 0) {
            next_to = load64(beside + 8 * k);
          } else if (along_row[d] > 0) {
            next_to = (word >> 1) | (load64(here + 8 * k + 8) << 63);
          } else {
            next_to = (word << 1) | (k > 0 ? load64(here + 8 * k - 8) >> 63 : 0);
          }
          std::uint64_t found = word & ~next_to;
          const R_xlen_t base = 64 * k;
          if (base < c_first) found &= ~std::uint64_t(0) << (c_first - base);
          if (c_end - base < 64) found &= (std::uint64_t(1) << (c_end - base)) - 1u;
          while (found != 0) {
            const R_xlen_t c = base + __builtin_ctzll(found);
            found &= found - 1u;
            const std::uint32_t mask = mask_at(here, c, row_bytes, plane_bytes);
            const std::uint32_t neighbours = mask & ~lkc::kCentre;
            // An end point: exactly one foreground neighbour.
            if ((neighbours & (neighbours - 1u)) == 0 || !euler.invariant(mask) ||
                !lkc::one_piece(neighbours)) {
              continue;
            }
            collected.push_back(
                {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(c), mask});
          }
        }
        if (any == 0) live.words[static_cast<std::size_t>(w)] &= ~(std::uint64_t(1) << (line & 63));
      }
    }
  };
  auto recheck = [&]() {
    // Candidates come row by row: a row's neighbours are marked once.
    std::uint32_t marked = 0;
    const std::size_t ahead = 8;
    for (std::size_t i = 0; i < collected.size(); ++i) {
      const Candidate& at = collected[i];
      if (i + ahead < collected.size()) {
        const Candidate& next = collected[i + ahead];
        prefetch_around(b, next.line, next.c);
      }
      std::uint8_t* here = b.line(at.line);
      const std::uint32_t mask = mask_at(here, at.c, row_bytes, plane_bytes);
      const std::uint32_t neighbours = mask & ~lkc::kCentre;
      // An unchanged neighbourhood is still one piece.
      if (mask == at.mask || (neighbours != 0 && lkc::one_piece(neighbours))) {
        here[at.c >> 3] &= static_cast<std::uint8_t>(~(1u << (at.c & 7)));
        changed = true;
        if (at.line != marked) {
          marked = at.line;
          for (int e = 0; e < count; ++e) {
            dirty[e].add_three(at.line - rows_per_plane);
            dirty[e].add_three(at.line);
            dirty[e].add_three(at.line + rows_per_plane);
          }
        }
      }
    }
  };
  for (int round = 0; round < max_iter; ++round) {
    int unchanged = 0;
    for (d = 0; d < count; ++d) {
      todo.swap(dirty[d].words);
      std::fill(dirty[d].words.begin(), dirty[d].words.end(), 0);
      changed = false;
      if (c_end > c_first) {
        collected.clear();
        for (int p = range.p0; p < range.p1; ++p) collect(p);
        recheck();
      }
      if (!changed) ++unchanged;
    }
    if (unchanged == count) break;
  }
}

}  // namespace

std::optional<Rcpp::RObject> lee_kashyap_chu_fast(SEXP image, int max_iter, bool keep_border) {
  LkcVolume v = lkc_frame(image_shape(image));
  // Rows and columns of a row are counted in 32 bits.
  if (static_cast<double>(v.P + 2) * (v.R + 2) >= 4294967295.0) {
    Rcpp::stop("The volume is too large for lee_kashyap_chu.");
  }
  BitVolume b = bit_frame(v);
  if (!load_bits(v, image, b)) return std::nullopt;
  lee_kashyap_chu_fast_work(v, b, max_iter, keep_border);
  return result_of(v, b, image);
}

}  // namespace vasko
