// Lee–Kashyap–Chu's tests on the 3 x 3 x 3 neighbourhood as a 27-bit mask:
// bit 9 (dp + 1) + 3 (dr + 1) + (dc + 1), the voxel itself bit 13, so that
// the planes dp = -1, 0 are bits 0-17 and the planes dp = 0, 1 bits 9-26.
//
// Euler invariance is the sum of two lookups: the changes of the four
// octants in the lower two planes and of the four in the upper two, each
// table indexed by 18 bits. Simplicity (the foreground neighbours are one
// 26-connected piece) grows one neighbour by 26-dilations of the mask,
// three separable shift-and-mask steps each, until it stops growing.
#ifndef VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_TABLES_H
#define VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_TABLES_H

#include <array>
#include <cstdint>
#include <vector>

namespace vasko {
namespace lkc {

constexpr std::uint32_t kCentre = 1u << 13;
constexpr std::uint32_t kAll = (1u << 27) - 1u;
// dc = -1 (dc = +1 two bits up), dr = -1 (dr = +1 six bits up).
constexpr std::uint32_t kColFirst = 0x1249249u;
constexpr std::uint32_t kColLast = kColFirst << 2;
constexpr std::uint32_t kRowFirst = 0x7u | (0x7u << 9) | (0x7u << 18);
constexpr std::uint32_t kRowLast = kRowFirst << 6;

constexpr std::uint32_t dilate(std::uint32_t x) {
  // Bits shifted past the mask must not come back down with a later step.
  x |= ((x << 1) & ~kColFirst & kAll) | ((x >> 1) & ~kColLast);
  x |= ((x << 3) & ~kRowFirst & kAll) | ((x >> 3) & ~kRowLast);
  x |= (x << 9) | (x >> 9);
  return x & kAll;
}

// The six face neighbours: bits 4, 10, 12, 14, 16 and 22.
constexpr std::uint32_t kFaces = (1u << 4) | (1u << 10) | (1u << 12) | (1u << 14) |
                                 (1u << 16) | (1u << 22);

// The dilation of each single voxel of the neighbourhood.
constexpr std::array<std::uint32_t, 27> single_dilations() {
  std::array<std::uint32_t, 27> out{};
  for (int k = 0; k < 27; ++k) out[static_cast<std::size_t>(k)] = dilate(std::uint32_t(1) << k);
  return out;
}
inline constexpr std::array<std::uint32_t, 27> kNear = single_dilations();

// `neighbours` (the centre bit clear, not empty) is one 26-connected piece.
// The growth starts from a face neighbour when there is one: its dilation
// covers a 3 x 3 x 2 slab, all of the neighbours on a smooth surface. The
// first step of the growth, from one voxel, is a lookup.
inline bool one_piece(std::uint32_t neighbours) {
  const std::uint32_t faces = neighbours & kFaces;
  const std::uint32_t from = faces != 0 ? faces : neighbours;
  std::uint32_t seen = from & (~from + 1u);
  for (std::uint32_t next = kNear[static_cast<std::size_t>(__builtin_ctz(seen))] & neighbours;;
       next = dilate(seen) & neighbours) {
    if (next == neighbours) return true;
    if (next == seen) return false;
    seen = next;
  }
}

struct EulerTables {
  // Eight times the change of the Euler characteristic when the centre is
  // deleted, from the lower four octants (bits 0-17 of the mask) and the
  // upper four (bits 9-26).
  std::vector<std::int8_t> lower, upper;

  bool invariant(std::uint32_t mask) const {
    return lower[mask & 0x3FFFFu] + upper[mask >> 9] == 0;
  }
};

namespace detail {

// Eight times the Euler characteristic that the closed cubes of a
// 2 x 2 x 2 block add at their shared vertex; bit 4a + 2b + c is cube
// (a, b, c).
inline int block_euler(int code) {
  auto v = [code](int a, int b, int c) { return (code >> (4 * a + 2 * b + c)) & 1; };
  int edges = 0, faces = 0;
  for (int k = 0; k < 2; ++k) {
    edges += v(k, 0, 0) | v(k, 0, 1) | v(k, 1, 0) | v(k, 1, 1);
    edges += v(0, k, 0) | v(0, k, 1) | v(1, k, 0) | v(1, k, 1);
    edges += v(0, 0, k) | v(0, 1, k) | v(1, 0, k) | v(1, 1, k);
  }
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      faces += v(a, b, 0) | v(a, b, 1);
      faces += v(a, 0, b) | v(a, 1, b);
      faces += v(0, a, b) | v(1, a, b);
    }
  }
  return 8 * (code != 0) - 4 * edges + 2 * faces - __builtin_popcount(code);
}

inline std::vector<std::int8_t> half_table(int sp) {
  int change[256];
  for (int code = 0; code < 256; ++code) {
    change[code] = block_euler(code | 1) - block_euler(code & ~1);
  }
  // The mask bit, within the 18 bits of the half, of cube (a, b, c) of
  // each octant.
  int bit[4][8];
  int k = 0;
  for (int sr = -1; sr <= 1; sr += 2) {
    for (int sc = -1; sc <= 1; sc += 2, ++k) {
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          for (int c = 0; c < 2; ++c) {
            const int dp = a * sp, dr = b * sr, dc = c * sc;
            const int full = 9 * (dp + 1) + 3 * (dr + 1) + (dc + 1);
            bit[k][4 * a + 2 * b + c] = sp < 0 ? full : full - 9;
          }
        }
      }
    }
  }
  std::vector<std::int8_t> table(1u << 18);
  for (std::uint32_t m = 0; m < (1u << 18); ++m) {
    int sum = 0;
    for (int o = 0; o < 4; ++o) {
      int code = 0;
      for (int j = 0; j < 8; ++j) code |= static_cast<int>((m >> bit[o][j]) & 1u) << j;
      sum += change[code];
    }
    table[m] = static_cast<std::int8_t>(sum);
  }
  return table;
}

}  // namespace detail

// Built once, on first use.
inline const EulerTables& euler_tables() {
  static const EulerTables tables{detail::half_table(-1), detail::half_table(1)};
  return tables;
}

}  // namespace lkc
}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_TABLES_H
