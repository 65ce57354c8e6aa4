// K3M's engine on row words; see k3m_rows.h.
#include "thinning/engines/k3m_rows.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace vasko {

namespace {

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
  // The fewest neighbours present, without a chain of branches: bit k - 1
  // for phase k, bit 5 (phase 6) for none.
  const unsigned present = static_cast<unsigned>(three != 0) |
                           (static_cast<unsigned>(four != 0) << 1) |
                           (static_cast<unsigned>(five != 0) << 2) |
                           (static_cast<unsigned>(six != 0) << 3) |
                           (static_cast<unsigned>(seven != 0) << 4) | (1u << 5);
  const int first = __builtin_ctz(present) + 1;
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


// Columns j - 1, j and j + 1 of a row as bits 0, 1 and 2.
VASKO_K3M_INLINE unsigned k3m_window_row(const K3mRowPlanes& row, int j) {
  return static_cast<unsigned>(j <= 61 ? (row.west >> j) & 7 : (row.east >> (j - 2)) & 7);
}

// The 3 x 3 window of pixel j of word p[0], whose row holds `word` now, with
// `up` and `down` the words above and below. Away from the word's ends the
// window lies within the three words; at bits 0 and 63 the words beside
// them supply a column.
// The same at bit 0 (j == 0) or 63 of the word, kept out of line: the
// loops that call it hoist none of its reads of the words beside.
VASKO_K3M_NOINLINE unsigned k3m_window_at_edge(const std::uint64_t* p, R_xlen_t stride,
                                               std::uint64_t up, std::uint64_t word,
                                               std::uint64_t down, int j) {
  const auto row = [j](const std::uint64_t* q, std::uint64_t w) {
    return static_cast<unsigned>(j == 0 ? (q[-1] >> 63) | ((w & 3) << 1)
                                        : (w >> 62) | ((q[1] & 1) << 2));
  };
  return row(p - stride, up) | (row(p, word) << 3) | (row(p + stride, down) << 6);
}

VASKO_K3M_INLINE unsigned k3m_window(const std::uint64_t* p, R_xlen_t stride, std::uint64_t up,
                                     std::uint64_t word, std::uint64_t down, int j) {
  if (static_cast<unsigned>(j - 1) < 62u) {
    return static_cast<unsigned>(((up >> (j - 1)) & 7) | (((word >> (j - 1)) & 7) << 3) |
                                 (((down >> (j - 1)) & 7) << 6));
  }
  return k3m_window_at_edge(p, stride, up, word, down, j);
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
                             const K3mWindowTables& windows, int& next_phase) {
  const std::uint64_t up = p[-stride];
  const std::uint64_t down = p[stride];
  std::uint64_t word = p[0];
  std::uint64_t deleted = 0;
  int first = 6;
  do {
    const int j = __builtin_ctzll(candidates);
    candidates &= candidates - 1;
    const unsigned window = k3m_window(p, stride, up, word, down, j);
    const int phase = rule == k3m_border_rule ? (windows.border[window] ? 0 : 6)
                                              : windows.first_phase[window];
    // Without a branch: whether a pixel goes is close to a coin toss. The
    // first phase counts only when nothing went, when every phase here
    // was above `rule`.
    const std::uint64_t gone = static_cast<std::uint64_t>(phase <= rule) << j;
    word &= ~gone;
    deleted |= gone;
    first = phase < first ? phase : first;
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
                                              const K3mWindowTables& windows, int& first) {
  std::uint64_t border = 0;
  first = 6;
  while (pixels != 0) {
    const int j = __builtin_ctzll(pixels);
    pixels &= pixels - 1;
    const unsigned window = k3m_window_row(up, j) | (k3m_window_row(middle, j) << 3) |
                            (k3m_window_row(down, j) << 6);
    if (windows.border[window]) {
      border |= std::uint64_t{1} << j;
      const int phase = windows.first_phase[window];
      if (phase < first) first = phase;
    }
  }
  return border;
}

}  // namespace

K3mWindowTables::K3mWindowTables(const K3mTable& border_list,
                                 const std::array<K3mTable, 5>& phase_lists) {
  // The code's weight of each window bit; the pixel itself has none.
  const int weight[9] = {128, 1, 2, 64, 0, 4, 32, 16, 8};
  for (int window = 0; window < 512; ++window) {
    int code = 0;
    for (int b = 0; b < 9; ++b) {
      if ((window >> b) & 1) code |= weight[b];
    }
    border[window] = border_list[code];
    first_phase[window] = 6;
    for (int phase = 5; phase >= 1; --phase) {
      if (phase_lists[phase - 1][code]) first_phase[window] = static_cast<std::uint8_t>(phase);
    }
  }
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
void k3m_rows(BitRows& pixels, int max_iter, const K3mWindowTables& windows) {
  std::uint64_t* data = pixels.data();
  const R_xlen_t stride = pixels.stride();
  const R_xlen_t size = pixels.size();

  std::vector<std::uint64_t> mark_words(static_cast<std::size_t>(size), 0);
  std::uint64_t* const marks = mark_words.data();
  // due[1] ... due[5]; due[0] stays empty.
  std::vector<WordSet> due(6, WordSet(size));
  WordSet touched(size);
  // The words where the iteration deleted, one bit each: phase 0 takes
  // them with the words above and below into `touched`, which the phases
  // fill directly only beside deletions at a word's edge.
  std::vector<std::uint64_t> deleting(static_cast<std::size_t>((size + 63) / 64), 0);
  const auto deleting_from = [&](R_xlen_t first) -> std::uint64_t {
    // Bits first ... first + 63 of `deleting`; none outside it.
    if (first <= -64) return 0;
    if (first < 0) return deleting[0] << -first;
    const R_xlen_t k = first / 64;
    const int shift = static_cast<int>(first % 64);
    const R_xlen_t n = static_cast<R_xlen_t>(deleting.size());
    const std::uint64_t low = k < n ? deleting[k] : 0;
    const std::uint64_t high = k + 1 < n ? deleting[k + 1] : 0;
    return (low >> shift) | ((high << 1) << (63 - shift));
  };
  const auto take_deleting = [&] {
    for (std::size_t k = 0; k < deleting.size(); ++k) {
      const R_xlen_t first = static_cast<R_xlen_t>(k) * 64;
      touched.insert_bits(k, deleting[k] | deleting_from(first - stride) |
                                 deleting_from(first + stride));
    }
    std::fill(deleting.begin(), deleting.end(), 0);
  };

  // Phase 0 on word i, with the words it belongs to in due. Locals of its
  // own, as in the phases below: the captured ones may be read again after
  // each store.
  std::uint64_t* const mark_data = data;
  std::uint64_t* const mark_marks = marks;
  const R_xlen_t mark_stride = stride;
  const auto mark_border = [&](R_xlen_t i) VASKO_K3M_LAMBDA_INLINE {
    const std::uint64_t* const p = mark_data + i;
    std::uint64_t border = 0;
    std::uint64_t candidates = p[0] & pixels.movable(i);
    if (candidates != 0) {
      const std::uint64_t above = p[-mark_stride], below = p[mark_stride];
      const K3mRowPlanes up = k3m_row_planes(p - mark_stride);
      const K3mRowPlanes middle = k3m_row_planes(p);
      const K3mRowPlanes down = k3m_row_planes(p + mark_stride);
      // Pixels with all eight neighbours set are not on the border list.
      candidates &= ~(up.west & above & up.east & middle.west & middle.east & down.west &
                      below & down.east);
      int first = 6;
      if (k3m_few(candidates)) {
        border = k3m_border_few(up, middle, down, candidates, windows, first);
      } else {
        const K3mCodes codes = k3m_codes(up, middle, down, above, below);
        border = candidates & k3m_border_as_it_stands(k3m_as_it_stands(codes));
        if (border != 0) first = k3m_first_phase(codes, border, 1);
      }
      if (first <= 5) due[first].insert(i);
    }
    mark_marks[i] = border;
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
    // Locals rather than the captured references: a store of the loop may
    // alias a captured integer, which would then be read again after it.
    std::uint64_t* const words = data;
    std::uint64_t* const word_marks = marks;
    std::uint64_t* const deleting_words = deleting.data();
    const R_xlen_t row = stride;
    const K3mWindowTables& tables = windows;
    bool changed = false;
    WordSet& now = due[phase];
    now.drain([&](R_xlen_t i) VASKO_K3M_LAMBDA_INLINE {
      // Marks lose their pixels as they go, so they are the candidates.
      const std::uint64_t candidates = word_marks[i];
      if (candidates == 0) return;
      int next_phase = 6;
      const std::uint64_t d =
          k3m_few(candidates)
              ? k3m_delete_few<phase>(words + i, row, candidates, tables, next_phase)
              : k3m_delete_in_order<phase>(words + i, row, candidates, next_phase);
      if (d == 0) {
        if (next_phase <= 5) due[next_phase].insert(i);
        return;
      }
      changed = true;
      word_marks[i] = candidates & ~d;
      // Codes changed only next to a deletion: the words there get new
      // marks (the 3 x 3 words round it, those to the west and east only
      // when the deletion reaches their edge), and those with candidates
      // there a new test. Words after this one in the scan take it in this
      // phase, those before it (the word itself too) in the next one.
      const std::uint64_t spread = d | (d << 1) | (d >> 1);
      const std::uint64_t west = (d & 1) << 63;
      const std::uint64_t east = d >> 63;
      deleting_words[i >> 6] |= std::uint64_t{1} << (i & 63);
      const std::uint64_t* marks_up = word_marks + i - row;
      const std::uint64_t* marks_down = word_marks + i + row;
      if constexpr (phase < 5) {
        WordSet& later = due[phase + 1];
        later.insert_if(i - row, (marks_up[0] & spread) != 0);
        later.insert_if(i, word_marks[i] != 0);
      }
      now.insert_if(i + row, (marks_down[0] & spread) != 0);
      // Most deletions lie inside the word: the words beside it only when
      // one reaches its edge.
      if ((west | east) != 0) {
        const std::uint64_t run = (west >> 63) | (east << 2);
        touched.insert_run(i - row - 1, run);
        touched.insert_run(i - 1, run);
        touched.insert_run(i + row - 1, run);
        if constexpr (phase < 5) {
          WordSet& later = due[phase + 1];
          if ((marks_up[-1] & west) != 0) later.insert(i - row - 1);
          if ((marks_up[1] & east) != 0) later.insert(i - row + 1);
          if ((word_marks[i - 1] & west) != 0) later.insert(i - 1);
        }
        if ((word_marks[i + 1] & east) != 0) now.insert(i + 1);
        if ((marks_down[-1] & west) != 0) now.insert(i + row - 1);
        if ((marks_down[1] & east) != 0) now.insert(i + row + 1);
      }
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
    take_deleting();
    touched.drain(mark_border);
    if (++iteration == max_iter) break;
  }

  // Final passes: a deletion lets the words after it in the scan take their
  // test in the same pass, and those before it (the word itself included,
  // for its bits west of the deletion) in the next one. The first pass tests
  // the words with a border pixel, which the final list accepts.
  WordSet now(size);
  WordSet next(size);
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

}  // namespace vasko
