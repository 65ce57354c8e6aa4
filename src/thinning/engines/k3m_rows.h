// K3M's thinning engine on 64-pixel row words (thinning/engines/bit_rows.h):
// the neighbourhood codes of a word bit-sliced, the scan-order deletions of
// a word solved as a chain, one pixel at a time for words with few
// candidates, and the phases that test only the words a deletion touched.
// The rule (its lists, the literal path) is in thinning/k3m.cpp; the word
// formulas are here so that the rule's tests can compare them with the
// lists on every code.
//
// A list is a rule on the code: the border list holds exactly the codes
// whose foreground neighbours form one run round the pixel (A == 1) of 2 to
// 7 pixels, phase k's list those of one run of 3 to k + 2 pixels, and phase
// 5's those of 3 to 7 pixels but 127 and 223 (the runs of seven that leave
// out P9 or P7). The tests check every code.
//
// A row-major scan that deletes at once: when a word of row r is reached,
// the rows above hold this scan's values and the row below and the words to
// the right the old ones, exactly as a pixel-by-pixel scan finds them.
// Within the word each pixel's code depends on its west neighbour's new
// value, so the word is solved as a chain (below).
#ifndef VASKO_THINNING_ENGINES_K3M_ROWS_H
#define VASKO_THINNING_ENGINES_K3M_ROWS_H

#include "thinning/engines/bit_rows.h"

#include <array>
#include <cstdint>

namespace vasko {

// A list of the rule: whether it holds each 8-bit neighbourhood code.
using K3mTable = std::array<bool, 256>;

enum K3mRule { k3m_border_rule = 0 };  // 1 ... 5: the phases

#if defined(__GNUC__) || defined(__clang__)
#define VASKO_K3M_INLINE inline __attribute__((always_inline))
#define VASKO_K3M_LAMBDA_INLINE __attribute__((always_inline))
#define VASKO_K3M_LAMBDA_NOINLINE __attribute__((noinline))
#define VASKO_K3M_NOINLINE __attribute__((noinline))
#else
#define VASKO_K3M_INLINE inline
#define VASKO_K3M_LAMBDA_INLINE
#define VASKO_K3M_LAMBDA_NOINLINE
#define VASKO_K3M_NOINLINE
#endif

// The codes of the pixels of word p[0], bit-sliced: the count of the seven
// neighbours other than P8 as s0 + 2 s1 + 4 s2, whether they form one run
// round the pixel with P8 clear or with it set, P8 as it stands, and P7
// and P9 both set. Only plain words, so that everything stays in registers.
struct K3mCodes {
  std::uint64_t s0, s1, s2;
  std::uint64_t one_run_clear, one_run_set, p8, p7_and_p9;

  // The count of the seven is at least k (k = 0 ... 8).
  VASKO_K3M_INLINE std::uint64_t at_least(int k) const {
    switch (k) {
      case 0: return ~std::uint64_t{0};
      case 1: return s0 | s1 | s2;
      case 2: return s1 | s2;
      case 3: return s2 | (s1 & s0);
      case 4: return s2;
      case 5: return s2 & (s1 | s0);
      case 6: return s2 & s1;
      case 7: return s2 & s1 & s0;
      default: return 0;
    }
  }
  // low <= count of the seven <= high
  VASKO_K3M_INLINE std::uint64_t between(int low, int high) const {
    return at_least(low < 0 ? 0 : low) & ~at_least(high + 1 > 8 ? 8 : high + 1);
  }
  // Phase 5's list, with P8 clear or set: one run of 3 to 7 of all eight
  // but 127 and 223, the runs of seven that leave out P9 or P7.
  VASKO_K3M_INLINE std::uint64_t phase_5_clear() const { return one_run_clear & between(3, 7); }
  VASKO_K3M_INLINE std::uint64_t phase_5_set() const {
    return one_run_set & (between(2, 5) | (at_least(6) & ~at_least(7) & p7_and_p9));
  }
  // Where the list of `rule` holds the code, with P8 clear and with it set.
  // With P8 set the count of all eight is one more than that of the seven.
  VASKO_K3M_INLINE std::uint64_t accepted_clear(int rule) const {
    if (rule == k3m_border_rule) return one_run_clear & between(2, 7);
    if (rule < 5) return one_run_clear & between(3, rule + 2);
    return phase_5_clear();
  }
  VASKO_K3M_INLINE std::uint64_t accepted_set(int rule) const {
    if (rule == k3m_border_rule) return one_run_set & between(1, 6);
    if (rule < 5) return one_run_set & between(2, rule + 1);
    return phase_5_set();
  }
};

inline void k3m_add_three(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                          std::uint64_t& sum, std::uint64_t& carry) {
  const std::uint64_t ab = a ^ b;
  sum = ab ^ c;
  carry = (a & b) | (c & ab);
}

// A row's pixels seen from each bit: bit j of `west` holds column j - 1,
// bit j of `east` column j + 1 (the neighbouring words supply the ends).
struct K3mRowPlanes {
  std::uint64_t west, east;
};

VASKO_K3M_INLINE K3mRowPlanes k3m_row_planes(const std::uint64_t* p) {
  return {(p[0] << 1) | (p[-1] >> 63), (p[0] >> 1) | (p[1] << 63)};
}

// The codes from the planes of the rows above, of the pixel's own and below,
// and the words above (p2) and below (p6).
VASKO_K3M_INLINE K3mCodes k3m_codes(const K3mRowPlanes& up, const K3mRowPlanes& middle,
                                    const K3mRowPlanes& down, std::uint64_t p2,
                                    std::uint64_t p6) {
  const std::uint64_t p3 = up.east, p4 = middle.east, p5 = down.east, p7 = down.west,
                      p9 = up.west;
  K3mCodes codes;
  std::uint64_t sa, ca, sb, cb, cc;
  k3m_add_three(p2, p3, p4, sa, ca);
  k3m_add_three(p5, p6, p7, sb, cb);
  k3m_add_three(sa, sb, p9, codes.s0, cc);
  k3m_add_three(ca, cb, cc, codes.s1, codes.s2);
  // The 0 -> 1 steps that do not involve P8; with P8 clear the step P8 -> P9
  // counts where P9 is set, with P8 set the step P7 -> P8 where P7 is clear.
  const std::uint64_t r0 = ~p2 & p3, r1 = ~p3 & p4, r2 = ~p4 & p5, r3 = ~p5 & p6, r4 = ~p6 & p7,
                      r5 = ~p9 & p2;
  const std::uint64_t any01 = r0 | r1, any23 = r2 | r3, any45 = r4 | r5;
  const std::uint64_t one = any01 | any23 | any45;
  const std::uint64_t two = (r0 & r1) | (r2 & r3) | (r4 & r5) | (any01 & any23) |
                            ((any01 | any23) & any45);
  codes.one_run_clear = (one | p9) & ~(two | (one & p9));
  codes.one_run_set = (one | ~p7) & ~(two | (one & ~p7));
  codes.p8 = middle.west;
  codes.p7_and_p9 = p7 & p9;
  return codes;
}

VASKO_K3M_INLINE K3mCodes k3m_codes(const std::uint64_t* p, R_xlen_t stride) {
  return k3m_codes(k3m_row_planes(p - stride), k3m_row_planes(p), k3m_row_planes(p + stride),
                   p[-stride], p[stride]);
}

// Words with only a few candidates take them one at a time: the 3 x 3
// window of a pixel, read from the row words, indexes a table. Bits 0, 1
// and 2 of the window hold columns c - 1, c and c + 1 of the row above, bits
// 3 ... 5 the pixel's row (bit 4, the pixel itself, is ignored), bits 6 ... 8
// the row below. The rule builds it once from its lists.
struct K3mWindowTables {
  // The first phase whose list holds the code (the lists grow, so phase k
  // accepts it when this is at most k); 6 for none.
  std::uint8_t first_phase[512];
  // Whether the border list (and the final phase's) holds the code.
  std::uint8_t border[512];

  K3mWindowTables(const K3mTable& border_list, const std::array<K3mTable, 5>& phase_lists);
};

// The iterations and the final phase of K3M on the packed 0/1 image, in
// place, with the window tables of the rule.
void k3m_rows(BitRows& pixels, int max_iter, const K3mWindowTables& windows);

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_K3M_ROWS_H
