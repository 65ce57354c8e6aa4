// K3M thinning: each iteration marks the border of the current foreground
// (phase 0), then five phases delete marked border pixels whose
// neighbourhood code is in a growing list of patterns. A final phase then
// trims what is left to one pixel width. Every decision is one lookup of
// the 8-bit neighbourhood code in a table built when the library loads.
//
// Saeed, K., Tabedzki, M., Rybnik, M. and Adamski, M. (2010). K3M: a
// universal algorithm for image skeletonization and a review of thinning
// techniques. International Journal of Applied Mathematics and Computer
// Science 20(2), 317-335.
#include "binding/routines.h"
#include "image/image_matrix.h"
#include "thinning/thinning_frame.h"
#include "thinning/engines/background_border.h"
#include "thinning/engines/bit_rows.h"
#include "thinning/thinning_methods.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Neighbourhood code: one bit per neighbour, the pixel itself left out.
//
//        c-1   c    c+1
//   r-1  128    1    2
//   r     64    .    4
//   r+1   32   16    8
//
// A neighbour sets its bit when it is not 0, so a value other than 0 and 1
// (2, -1, NA) counts as foreground that is never deleted, and the code
// always lies in 0 ... 255: no table is ever read outside its entries.
int k3m_weight(const vasko::CheckedImage& image, int r, int c) {
  int weight = 0;
  if (image.get(r - 1, c) != 0) weight |= 1;
  if (image.get(r - 1, c + 1) != 0) weight |= 2;
  if (image.get(r, c + 1) != 0) weight |= 4;
  if (image.get(r + 1, c + 1) != 0) weight |= 8;
  if (image.get(r + 1, c) != 0) weight |= 16;
  if (image.get(r + 1, c - 1) != 0) weight |= 32;
  if (image.get(r, c - 1) != 0) weight |= 64;
  if (image.get(r - 1, c - 1) != 0) weight |= 128;
  return weight;
}

using K3mTable = std::array<bool, 256>;

K3mTable k3m_table(std::initializer_list<int> weights) {
  K3mTable table{};
  for (int w : weights) table[w] = true;
  return table;
}

// Border pixels: codes whose foreground neighbours form one run of 2 to 7
// round the pixel.
const K3mTable k3m_border_table = k3m_table({
    3,   6,   7,   12,  14,  15,  24,  28,  30,  31,  48,  56,
    60,  62,  63,  96,  112, 120, 124, 126, 127, 129, 131, 135,
    143, 159, 191, 192, 193, 195, 199, 207, 223, 224, 225, 227,
    231, 239, 240, 241, 243, 247, 248, 249, 251, 252, 253, 254});

// Phase k deletes a border pixel whose neighbours form one run of 3 to k + 2;
// each list holds the previous one. Phase 5 leaves out 127 and 223.
// Phase 1 is k3m_phase_tables[0].
const std::array<K3mTable, 5> k3m_phase_tables = {
    k3m_table({7, 14, 28, 56, 112, 131, 193, 224}),
    k3m_table({7, 14, 15, 28, 30, 56, 60, 112, 120, 131, 135, 193, 195, 224,
               225, 240}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  112, 120, 124,
               131, 135, 143, 193, 195, 199, 224, 225, 227, 240, 241, 248}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  63,  112,
               120, 124, 126, 131, 135, 143, 159, 193, 195, 199, 207,
               224, 225, 227, 231, 240, 241, 243, 248, 249, 252}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  63,
               112, 120, 124, 126, 131, 135, 143, 159, 191, 193,
               195, 199, 207, 224, 225, 227, 231, 239, 240, 241,
               243, 247, 248, 249, 251, 252, 253, 254})};

// The final phase deletes by the border list itself.
const K3mTable k3m_final_table = k3m_border_table;

// The fast path for 0/1 images works on 64 pixels of a row at once
// (thinning/engines/bit_rows.h). A table is a rule on the code: the border list
// holds exactly the codes whose foreground neighbours form one run round the
// pixel (A == 1) of 2 to 7 pixels, phase k's list those of one run of 3 to
// k + 2 pixels, and phase 5's those of 3 to 7 pixels but 127 and 223 (the
// runs of seven that leave out P9 or P7). The tests check every code.
//
// A row-major scan that deletes at once: when a word of row r is reached,
// the rows above hold this scan's values and the row below and the words to
// the right the old ones, exactly as a pixel-by-pixel scan finds them.
// Within the word each pixel's code depends on its west neighbour's new
// value, so the word is solved as a chain (below).

enum K3mRule { k3m_border_rule = 0 };  // 1 ... 5: the phases

#if defined(__GNUC__) || defined(__clang__)
#define VASKO_K3M_INLINE inline __attribute__((always_inline))
#define VASKO_K3M_LAMBDA_INLINE __attribute__((always_inline))
#define VASKO_K3M_LAMBDA_NOINLINE __attribute__((noinline))
#else
#define VASKO_K3M_INLINE inline
#define VASKO_K3M_LAMBDA_INLINE
#define VASKO_K3M_LAMBDA_NOINLINE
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

inline void add_three(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& sum,
                      std::uint64_t& carry) {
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

VASKO_K3M_INLINE K3mCodes k3m_codes(const std::uint64_t* p, R_xlen_t stride) {
  const K3mRowPlanes up = k3m_row_planes(p - stride);
  const K3mRowPlanes middle = k3m_row_planes(p);
  const K3mRowPlanes down = k3m_row_planes(p + stride);
  const std::uint64_t p2 = p[-stride], p3 = up.east, p4 = middle.east, p5 = down.east,
                      p6 = p[stride], p7 = down.west, p9 = up.west;
  K3mCodes codes;
  std::uint64_t sa, ca, sb, cb, cc;
  add_three(p2, p3, p4, sa, ca);
  add_three(p5, p6, p7, sb, cb);
  add_three(sa, sb, p9, codes.s0, cc);
  add_three(ca, cb, cc, codes.s1, codes.s2);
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

// The pixels of `candidates` on the border list with P8 as it stands, and
// the first phase from `from` on whose list holds the code of one of them
// (6 if none does). With P8 as it stands the count of all eight is that of
// the seven plus P8; the lists grow from phase to phase, phase k < 5 taking
// one run of 3 to k + 2 of all eight, so a word is due in the phase of its
// pixel with the fewest neighbours, and in no phase before `from`.
struct K3mAsItStands {
  std::uint64_t one_run, c0, c1, c2;
};

VASKO_K3M_INLINE K3mAsItStands k3m_as_it_stands(const K3mCodes& codes) {
  const std::uint64_t p8 = codes.p8;
  K3mAsItStands now;
  now.one_run = (p8 & codes.one_run_set) | (~p8 & codes.one_run_clear);
  // Eight neighbours (1000 in binary) leave c0 ... c2 clear.
  const std::uint64_t carry0 = codes.s0 & p8;
  now.c0 = codes.s0 ^ p8;
  now.c1 = codes.s1 ^ carry0;
  now.c2 = codes.s2 ^ (codes.s1 & carry0);
  return now;
}

// Two to seven neighbours in one run.
VASKO_K3M_INLINE std::uint64_t k3m_border_as_it_stands(const K3mAsItStands& now) {
  return now.one_run & (now.c1 | now.c2);
}

VASKO_K3M_INLINE int k3m_first_phase(const K3mCodes& codes, std::uint64_t candidates, int from) {
  if (from > 5) return 6;
  const K3mAsItStands now = k3m_as_it_stands(codes);
  const std::uint64_t live = candidates & now.one_run;
  const std::uint64_t three = live & ~now.c2 & now.c1 & now.c0;
  const std::uint64_t four = live & now.c2 & ~now.c1 & ~now.c0;
  const std::uint64_t five = live & now.c2 & ~now.c1 & now.c0;
  const std::uint64_t six = live & now.c2 & now.c1 & ~now.c0;
  // Seven: phase 5 leaves out 127 and 223 (P8 set and P9 or P7 clear).
  const std::uint64_t seven = live & now.c2 & now.c1 & now.c0 & (~codes.p8 | codes.p7_and_p9);
  int first;
  if (three != 0) first = 1;
  else if (four != 0) first = 2;
  else if (five != 0) first = 3;
  else if (six != 0) first = 4;
  else if (seven != 0) first = 5;
  else return 6;
  return first > from ? first : from;
}

// The bits x_j = x_{j-1} ? if_set_j : if_clear_j, with x_{-1} = carry_in
// (0 or 1). A bit with if_set_j == if_clear_j is fixed; in a chain of the
// others each bit copies its west neighbour (only if_set_j) or flips it
// (only if_clear_j). So a chain bit is the fixed bit below its chain, flipped
// by the parity of the flips between: with P the prefix parity of the flips,
// x_j = (x_p ^ P_p) ^ P_j for the fixed bit p below. One addition carries
// x_p ^ P_p up each chain.
VASKO_K3M_INLINE std::uint64_t k3m_resolve_chain(std::uint64_t if_set, std::uint64_t if_clear,
                                                 std::uint64_t carry_in) {
  const std::uint64_t chained = if_set ^ if_clear;
  const std::uint64_t fixed = if_set & if_clear;
  std::uint64_t parity = if_clear & ~if_set;
  parity ^= parity << 1;
  parity ^= parity << 2;
  parity ^= parity << 4;
  parity ^= parity << 8;
  parity ^= parity << 16;
  parity ^= parity << 32;
  const std::uint64_t base = (fixed ^ parity) & ~chained;
  const std::uint64_t starts = ((base << 1) | carry_in) & chained & ~(chained << 1);
  const std::uint64_t carried = ((chained + starts) ^ chained) & chained;
  return fixed | ((carried ^ parity) & chained);
}

// Deletes, in scan order, the pixels of `candidates` in word p[0] whose
// code `rule` accepts, and returns the deleted bits. The pixel at bit j
// keeps the value x_j = x_{j-1} ? a_j : b_j, with a_j (b_j) its value when
// the west neighbour's new value x_{j-1} is set (clear) and x_{-1} the last
// bit of the word to the west; k3m_resolve_chain gives every x_j at once.
// When nothing is deleted, `next_phase` is the first later phase that would delete a
// candidate as things stand (6: none).
template <int rule>
std::uint64_t k3m_delete_in_order(std::uint64_t* p, R_xlen_t stride, std::uint64_t candidates,
                                  int& next_phase) {
  const K3mCodes codes = k3m_codes(p, stride);
  const std::uint64_t go_if_clear = candidates & codes.accepted_clear(rule);
  const std::uint64_t go_if_set = candidates & codes.accepted_set(rule);
  if ((go_if_clear | go_if_set) == 0) {
    next_phase = k3m_first_phase(codes, candidates, rule + 1);
    return 0;
  }
  const std::uint64_t old = p[0];
  std::uint64_t kept;
  if (go_if_clear == go_if_set) {
    kept = old & ~go_if_clear;
  } else {
    kept = k3m_resolve_chain(old & ~go_if_set, old & ~go_if_clear, p[-1] >> 63);
    if (kept == old) {
      next_phase = k3m_first_phase(codes, candidates, rule + 1);
      return 0;
    }
  }
  p[0] = kept;
  return old & ~kept;
}

// Words with only a few candidates take them one at a time: the 3 x 3
// window of a pixel, read from the row words, indexes a table. Bits 0, 1
// and 2 of the window hold columns c - 1, c and c + 1 of the row above, bits
// 3 ... 5 the pixel's row (bit 4, the pixel itself, is ignored), bits 6 ... 8
// the row below.
struct K3mWindowTables {
  // The first phase whose list holds the code (the lists grow, so phase k
  // accepts it when this is at most k); 6 for none.
  std::uint8_t first_phase[512];
  // Whether the border list (and the final phase's) holds the code.
  std::uint8_t border[512];

  K3mWindowTables() {
    // The code's weight of each window bit; the pixel itself has none.
    const int weight[9] = {128, 1, 2, 64, 0, 4, 32, 16, 8};
    for (int window = 0; window < 512; ++window) {
      int code = 0;
      for (int b = 0; b < 9; ++b) {
        if ((window >> b) & 1) code |= weight[b];
      }
      border[window] = k3m_border_table[code];
      first_phase[window] = 6;
      for (int phase = 5; phase >= 1; --phase) {
        if (k3m_phase_tables[phase - 1][code]) first_phase[window] = static_cast<std::uint8_t>(phase);
      }
    }
  }
};
const K3mWindowTables k3m_windows;

// Columns j - 1, j and j + 1 of a row as bits 0, 1 and 2.
VASKO_K3M_INLINE unsigned k3m_window_row(const K3mRowPlanes& row, int j) {
  return static_cast<unsigned>(j <= 61 ? (row.west >> j) & 7 : (row.east >> (j - 2)) & 7);
}

// At most three bits set: up to there, one pixel at a time is cheaper than
// the word's formulas.
VASKO_K3M_INLINE bool k3m_few(std::uint64_t bits) {
  for (int k = 0; k < 3; ++k) bits &= bits - 1;
  return bits == 0;
}

// k3m_delete_in_order for a few candidates, one pixel after the other in
// scan order, each with its west neighbour's new value.
template <int rule>
std::uint64_t k3m_delete_few(std::uint64_t* p, R_xlen_t stride, std::uint64_t candidates,
                             int& next_phase) {
  const K3mRowPlanes up = k3m_row_planes(p - stride);
  const K3mRowPlanes down = k3m_row_planes(p + stride);
  const std::uint64_t west_end = p[-1] >> 63;
  const std::uint64_t east_end = p[1] << 63;
  std::uint64_t word = p[0];
  std::uint64_t deleted = 0;
  int first = 6;
  do {
    const int j = __builtin_ctzll(candidates);
    candidates &= candidates - 1;
    const K3mRowPlanes middle = {(word << 1) | west_end, (word >> 1) | east_end};
    const unsigned window = k3m_window_row(up, j) | (k3m_window_row(middle, j) << 3) |
                            (k3m_window_row(down, j) << 6);
    const int phase = rule == k3m_border_rule ? (k3m_windows.border[window] ? 0 : 6)
                                              : k3m_windows.first_phase[window];
    if (phase <= rule) {
      word &= ~(std::uint64_t{1} << j);
      deleted |= std::uint64_t{1} << j;
    } else if (phase < first) {
      first = phase;
    }
  } while (candidates != 0);
  if (deleted == 0) {
    next_phase = first;
    return 0;
  }
  p[0] = word;
  return deleted;
}

// The border pixels among a few `pixels` of the word between the rows
// `up` and `down` (the image as it stands), and the first phase whose list
// holds one of their codes.
VASKO_K3M_INLINE std::uint64_t k3m_border_few(const K3mRowPlanes& up, const K3mRowPlanes& middle,
                                              const K3mRowPlanes& down, std::uint64_t pixels,
                                              int& first) {
  std::uint64_t border = 0;
  first = 6;
  while (pixels != 0) {
    const int j = __builtin_ctzll(pixels);
    pixels &= pixels - 1;
    const unsigned window = k3m_window_row(up, j) | (k3m_window_row(middle, j) << 3) |
                            (k3m_window_row(down, j) << 6);
    if (k3m_windows.border[window]) {
      border |= std::uint64_t{1} << j;
      const int phase = k3m_windows.first_phase[window];
      if (phase < first) first = phase;
    }
  }
  return border;
}

// The iterations and the final phase on row words. Phase 0 keeps its marks
// between iterations and recomputes them only for words next to a deletion
// of the iteration (no other code changed). Each phase k tests only the
// words in its set due[k]: a word enters the set of the first phase whose
// list holds the code of one of its marked pixels as things stand, and
// again when a deletion next to one of them changes its codes. Words after
// the deleting word in the scan (the word to its east, the row below) are
// tested again in the same phase; words before it (the row above, the word
// to its west, and the word itself) in the next, since the scan has passed
// them. A final
// pass visits the words next to a deletion of the pass before, and those
// next to a deletion made earlier in the same pass.
void k3m_rows(vasko::BitRows& pixels, int max_iter) {
  std::uint64_t* data = pixels.data();
  const R_xlen_t stride = pixels.stride();
  const R_xlen_t size = pixels.size();

  std::vector<std::uint64_t> mark_words(static_cast<std::size_t>(size), 0);
  std::uint64_t* const marks = mark_words.data();
  // due[1] ... due[5]; due[0] stays empty.
  std::vector<vasko::WordSet> due(6, vasko::WordSet(size));
  vasko::WordSet touched(size);

  // Phase 0 on word i, with the words it belongs to in due.
  const auto mark_border = [&](R_xlen_t i) VASKO_K3M_LAMBDA_INLINE {
    std::uint64_t candidates = data[i] & pixels.movable(i);
    std::uint64_t border = 0;
    if (candidates != 0) {
      const K3mRowPlanes up = k3m_row_planes(data + i - stride);
      const K3mRowPlanes middle = k3m_row_planes(data + i);
      const K3mRowPlanes down = k3m_row_planes(data + i + stride);
      // Pixels with all eight neighbours set are not on the border list.
      candidates &= ~(up.west & data[i - stride] & up.east & middle.west & middle.east &
                      down.west & data[i + stride] & down.east);
      int first = 6;
      if (k3m_few(candidates)) {
        border = k3m_border_few(up, middle, down, candidates, first);
      } else {
        const K3mCodes codes = k3m_codes(data + i, stride);
        border = candidates & k3m_border_as_it_stands(k3m_as_it_stands(codes));
        if (border != 0) first = k3m_first_phase(codes, border, 1);
      }
      if (first <= 5) due[first].insert(i);
    }
    marks[i] = border;
  };
  for (int r = pixels.first_interior_row(); r <= pixels.last_interior_row(); ++r) {
    const R_xlen_t start = pixels.index(r, 0);
    for (R_xlen_t i = start; i < start + pixels.words_per_row(); ++i) {
      if (data[i] != 0) mark_border(i);
    }
  }

  // Phase `phase` of one iteration; true when it deleted a pixel.
  // Each phase is compiled on its own, so that its registers serve it alone.
  const auto run_phase = [&](auto phase_constant) VASKO_K3M_LAMBDA_NOINLINE {
    constexpr int phase = decltype(phase_constant)::value;
    bool changed = false;
    vasko::WordSet& now = due[phase];
    now.drain([&](R_xlen_t i) VASKO_K3M_LAMBDA_INLINE {
      // Marks lose their pixels as they go, so they are the candidates.
      const std::uint64_t candidates = marks[i];
      if (candidates == 0) return;
      int next_phase = 6;
      const std::uint64_t d =
          k3m_few(candidates)
              ? k3m_delete_few<phase>(data + i, stride, candidates, next_phase)
              : k3m_delete_in_order<phase>(data + i, stride, candidates, next_phase);
      if (d == 0) {
        if (next_phase <= 5) due[next_phase].insert(i);
        return;
      }
      changed = true;
      marks[i] = candidates & ~d;
      // Codes changed only next to a deletion: the words there get new
      // marks (the 3 x 3 words round it, those to the west and east only
      // when the deletion reaches their edge), and those with candidates
      // there a new test. Words after this one in the scan take it in this
      // phase, those before it (the word itself too) in the next one.
      const std::uint64_t spread = d | (d << 1) | (d >> 1);
      const std::uint64_t west = (d & 1) << 63;
      const std::uint64_t east = d >> 63;
      touched.insert(i - stride);
      touched.insert(i);
      touched.insert(i + stride);
      if ((west | east) != 0) {
        const std::uint64_t run = (west >> 63) | (east << 2);
        touched.insert_run(i - stride - 1, run);
        touched.insert_run(i - 1, run);
        touched.insert_run(i + stride - 1, run);
      }
      const std::uint64_t* marks_up = marks + i - stride;
      const std::uint64_t* marks_down = marks + i + stride;
      if constexpr (phase < 5) {
        vasko::WordSet& later = due[phase + 1];
        if ((marks_up[-1] & west) != 0) later.insert(i - stride - 1);
        if ((marks_up[0] & spread) != 0) later.insert(i - stride);
        if ((marks_up[1] & east) != 0) later.insert(i - stride + 1);
        if ((marks[i - 1] & west) != 0) later.insert(i - 1);
        if (marks[i] != 0) later.insert(i);
      }
      if ((marks[i + 1] & east) != 0) now.insert(i + 1);
      if ((marks_down[-1] & west) != 0) now.insert(i + stride - 1);
      if ((marks_down[0] & spread) != 0) now.insert(i + stride);
      if ((marks_down[1] & east) != 0) now.insert(i + stride + 1);
    });
    return changed;
  };

  int iteration = 0;
  for (;;) {
    bool changed = run_phase(std::integral_constant<int, 1>{});
    changed |= run_phase(std::integral_constant<int, 2>{});
    changed |= run_phase(std::integral_constant<int, 3>{});
    changed |= run_phase(std::integral_constant<int, 4>{});
    changed |= run_phase(std::integral_constant<int, 5>{});
    if (!changed) break;
    // Phase 0 of the next iteration (or the marks the final phase starts from).
    touched.drain(mark_border);
    if (++iteration == max_iter) break;
  }

  // Final passes: a deletion lets the words after it in the scan take their
  // test in the same pass, and those before it (the word itself included,
  // for its bits west of the deletion) in the next one. The first pass tests
  // the words with a border pixel, which the final list accepts.
  vasko::WordSet now(size);
  vasko::WordSet next(size);
  for (R_xlen_t i = 0; i < size; ++i) {
    if (marks[i] != 0) now.insert(i);
  }
  int pass = 0;
  int unused;
  for (;;) {
    bool changed = false;
    now.drain([&](R_xlen_t i) {
      const std::uint64_t candidates = data[i] & pixels.movable(i);
      if (candidates == 0) return;
      const std::uint64_t d =
          k3m_delete_in_order<k3m_border_rule>(data + i, stride, candidates, unused);
      if (d == 0) return;
      changed = true;
      const bool west = (d & 1) != 0;
      const bool east = (d >> 63) != 0;
      next.insert_around(i - stride, west, east);
      next.insert_around(i, west, false);
      if (east) now.insert(i + 1);
      now.insert_around(i + stride, west, east);
    });
    if (!changed || ++pass == max_iter) break;
    std::swap(now, next);
  }
}

}  // namespace

namespace vasko {

// The literal scans: the reference, and the path for images with other
// values.
ImageMatrix k3m_literal(ImageMatrix image, int max_iter) {
  // Deletions are written at once, so pixels later in the same scan (to the
  // east, and in the rows below) see them in their code.
  const auto iteration = [](vasko::CheckedImage& working, vasko::CheckedImage& border) {
    const int nrow = working.nrow();
    const int ncol = working.ncol();
    border.fill(0);
    for (int r = 1; r <= nrow - 2; ++r) {
      for (int c = 1; c <= ncol - 2; ++c) {
        if (working.get(r, c) == 1 &&
            k3m_border_table[k3m_weight(working, r, c)]) {
          border.set(r, c, 1);
        }
      }
    }
    // The marks stay as phase 0 left them: a pixel exposed by a deletion
    // waits for the next iteration's phase 0.
    bool changed = false;
    for (int phase = 1; phase <= 5; ++phase) {
      const K3mTable& deletable = k3m_phase_tables[phase - 1];
      for (int r = 1; r <= nrow - 2; ++r) {
        for (int c = 1; c <= ncol - 2; ++c) {
          if (border.get(r, c) != 0 && working.get(r, c) == 1 &&
              deletable[k3m_weight(working, r, c)]) {
            working.set(r, c, 0);
            changed = true;
          }
        }
      }
    }
    return changed;
  };
  // One-pixel width: its own budget of max_iter passes, marks ignored.
  const auto final_phase = [max_iter](vasko::CheckedImage& working) {
    vasko::repeat_while_deleting(max_iter, [&] {
      bool changed = false;
      for (int r = 1; r <= working.nrow() - 2; ++r) {
        for (int c = 1; c <= working.ncol() - 2; ++c) {
          if (working.get(r, c) == 1 &&
              k3m_final_table[k3m_weight(working, r, c)]) {
            working.set(r, c, 0);
            changed = true;
          }
        }
      }
      return changed;
    });
  };
  return vasko::thin_iteratively(image, max_iter, iteration, final_phase);
}

// The same result for 0/1 images, 64 pixels of a row at a time (k3m_rows).
ImageMatrix k3m_fast(ImageMatrix image, int max_iter) {
  return vasko::thin_rows_or(vasko::k3m_literal, image, max_iter, k3m_rows);
}

// The fast path with either border where the image holds only 0 and 1
// (thinning/engines/background_border.h): with the background, the zero words
// around the image stand for it.
std::optional<ImageMatrix> k3m_if_zero_one(ImageMatrix image, int max_iter, TileBorder border) {
  vasko::BitRows pixels(image, border == TileBorder::background);
  if (!pixels.holds_only_zero_one()) return std::nullopt;
  if (max_iter > 0 && pixels.first_interior_row() <= pixels.last_interior_row()) {
    k3m_rows(pixels, max_iter);
  }
  return pixels.to_image(image);
}

// The border list, the five phase lists and the final list on every code,
// as the literal path looks them up ("literal") and as the row-word formula
// of the fast path computes them ("tiles"), for the tests. Element
// (code + 1, rule + 1) is true when the list holds the code; rules 0 and 6
// (border and final) share the border formula.
Rcpp::List k3m_rule_tables() {
  constexpr int rules = 7;
  Rcpp::LogicalMatrix from_lists(256, rules);
  Rcpp::LogicalMatrix from_words(256, rules);
  for (int code = 0; code < 256; ++code) {
    for (int rule = 0; rule < rules; ++rule) {
      const K3mTable& table = rule == 0   ? k3m_border_table
                              : rule == 6 ? k3m_final_table
                                          : k3m_phase_tables[rule - 1];
      from_lists(code, rule) = table[code];
    }
    // The pixel at bit 0 of the middle word of three rows of three words;
    // its west neighbour is bit 63 of the word before.
    std::uint64_t words[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int at[8][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1},
                          {2, 1, 0}, {2, 0, 63}, {1, 0, 63}, {0, 0, 63}};
    for (int k = 0; k < 8; ++k) {
      if ((code >> k) & 1) words[3 * at[k][0] + at[k][1]] |= std::uint64_t{1} << at[k][2];
    }
    words[4] |= 1;
    const bool west_set = (code >> 6) & 1;
    const K3mCodes codes = k3m_codes(words + 4, 3);
    for (int rule = 0; rule < rules; ++rule) {
      const int formula = rule == 6 ? k3m_border_rule : rule;
      from_words(code, rule) =
          ((west_set ? codes.accepted_set(formula) : codes.accepted_clear(formula)) & 1) != 0;
    }
  }
  return Rcpp::List::create(Rcpp::Named("literal") = from_lists,
                            Rcpp::Named("tiles") = from_words);
}

}  // namespace vasko

// The fast path finds out while packing whether the image holds only 0 and
// 1, and hands any other image to the literal path itself.
ImageMatrix k3m_cpp(ImageMatrix image, int max_iter) {
  return vasko::k3m_fast(image, max_iter);
}
