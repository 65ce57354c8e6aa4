// Connected components of the runs of an image's columns.
//
// A run is a maximal piece of one column whose pixels are all members
// (foreground: value != 0, NA included; or background: value == 0). The
// first pass packs each column into words of 64 member bits, finds its runs
// from the bits, gives each run the next number, and joins it in a
// union-find forest with the runs of the previous column that it touches.
// A root is always the smallest run of its tree, so the roots in increasing
// order are the components in the order of their first pixel, the numbering
// that labelling promises. The second pass writes each pixel of the result
// once, in storage order, from the bits and a value per run: whole words
// of one class at a time, the others pixel by pixel without branches.
//
// Beyond the result this keeps one bit per pixel and the forest (one int
// per run).
#ifndef VASKO_CLEANUP_RUN_FOREST_H
#define VASKO_CLEANUP_RUN_FOREST_H

#include "image/image_matrix.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vasko {

// Refuses images whose run numbers and sizes would not fit an int.
inline void check_run_forest_size(R_xlen_t size, const char* routine) {
  if (size >= INT_MAX) {
    Rcpp::stop("%s handles images of fewer than %d pixels.", routine, INT_MAX);
  }
}

inline int lowest_set_bit(std::uint64_t word) {
#if defined(__GNUC__)
  return __builtin_ctzll(word);
#else
  int bit = 0;
  while (!(word & 1u)) {
    word >>= 1;
    ++bit;
  }
  return bit;
#endif
}

// Bit j set where values[j] == 0, for the `count` (at most 64) values.
inline std::uint64_t zero_bits(const int* values, int count) {
  std::uint64_t bits = 0;
  int j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto load = [&](int at) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + at)), zero);
  };
  for (; j + 16 <= count; j += 16) {
    const __m128i low = _mm_packs_epi32(load(j), load(j + 4));
    const __m128i high = _mm_packs_epi32(load(j + 8), load(j + 12));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
    bits |= static_cast<std::uint64_t>(mask) << j;
  }
#endif
  for (; j < count; ++j) bits |= static_cast<std::uint64_t>(values[j] == 0) << j;
  return bits;
}

// The same for bytes (raw volumes).
inline std::uint64_t zero_bits(const Rbyte* values, int count) {
  std::uint64_t bits = 0;
  int j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; j + 16 <= count; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    bits |= static_cast<std::uint64_t>(mask) << j;
  }
#endif
  for (; j < count; ++j) bits |= static_cast<std::uint64_t>(values[j] == 0) << j;
  return bits;
}

class RunForest {
 public:
  // The runs' parents, by run number. parent[i] <= i, with equality at roots.
  std::vector<int> parent;

  int find(int i) {
    while (parent[i] != i) {
      const int up = parent[parent[i]];
      parent[i] = up;
      i = up;
    }
    return i;
  }

  // Joins two trees under the smaller root.
  void unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a < b) {
      parent[b] = a;
    } else if (b < a) {
      parent[a] = b;
    }
  }

  // Points every run straight at its root; roots come first, so one
  // forward pass does it.
  void flatten() {
    const int count = static_cast<int>(parent.size());
    for (int i = 0; i < count; ++i) parent[i] = parent[parent[i]];
  }
};

// The member bits of an image, column by column, and the forest of its
// runs.
class ColumnRuns {
 public:
  ColumnRuns(int nrow, int ncol)
      : nrow_(nrow), ncol_(ncol), words_((nrow + 63) / 64),
        bits_(static_cast<std::size_t>(words_) * ncol, 0) {}

  RunForest forest;

  int run_count() const { return static_cast<int>(forest.parent.size()); }

  // The first pass. Runs of one column touch those of the next that
  // overlap them row for row (4-connectivity) or that overlap them or end
  // one row before or after them (8-connectivity: the diagonal steps).
  // on_run(number, c, first, last) is told of every run as it is numbered.
  template <bool kBackground, typename OnRun>
  void build(const int* image, bool eight_connected, OnRun&& on_run) {
    const int reach = eight_connected ? 1 : 0;
    const R_xlen_t n = nrow_;
    // The rows of the runs of the previous column and of this one; the
    // runs of the previous column are numbered from previous_start on.
    std::vector<int> previous_first, previous_last, current_first, current_last;
    int previous_start = 0;
    forest.parent.clear();
    for (int c = 0; c < ncol_; ++c) {
      std::uint64_t* column = bits_.data() + static_cast<std::size_t>(words_) * c;
      for (int w = 0; w < words_; ++w) {
        const int count = std::min(64, nrow_ - 64 * w);
        const std::uint64_t zeros = zero_bits(image + c * n + 64 * w, count);
        const std::uint64_t valid = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
        column[w] = (kBackground ? zeros : ~zeros) & valid;
      }
      const int current_start = run_count();
      const int count = static_cast<int>(previous_first.size());
      int cursor = 0;
      current_first.clear();
      current_last.clear();
      for_each_run(column, [&](int first, int last) {
        const int number = run_count();
        forest.parent.push_back(number);
        // Runs of the previous column that end above this one touch no
        // later run of this column either.
        while (cursor < count && previous_last[cursor] < first - reach) ++cursor;
        int q = cursor;
        if (q < count && previous_first[q] <= last + reach) {
          // The new run is a root of its own: it joins the first run it
          // touches directly.
          forest.parent[number] = forest.find(previous_start + q);
          for (++q; q < count && previous_first[q] <= last + reach; ++q) {
            forest.unite(number, previous_start + q);
          }
        }
        current_first.push_back(first);
        current_last.push_back(last);
        on_run(number, c, first, last);
      });
      previous_first.swap(current_first);
      previous_last.swap(current_last);
      previous_start = current_start;
    }
  }

  // The second pass: writes value[number + 1] on the pixels of every run
  // and `outside` on the others, which value[0] is set to.
  void write(int* out, std::vector<int>& value, int outside) const {
    const R_xlen_t n = nrow_;
    value[0] = outside;
    const int* run_value = value.data();
    int number = 0;  // one more than the number of the run last started
    for (int c = 0; c < ncol_; ++c) {
      const std::uint64_t* column = bits_.data() + static_cast<std::size_t>(words_) * c;
      int* pixels = out + c * n;
      std::uint64_t before = 0;  // the member bit of the pixel above
      for (int w = 0; w < words_; ++w) {
        const int count = std::min(64, nrow_ - 64 * w);
        const std::uint64_t word = column[w];
        int* at = pixels + 64 * w;
        const std::uint64_t full = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
        if (word == 0) {
          std::fill(at, at + count, outside);
          before = 0;
        } else if (word == full) {
          number += before == 0;
          std::fill(at, at + count, run_value[number]);
          before = 1;
        } else {
          // Masks, not branches: on noise the bits follow no pattern.
          for (int j = 0; j < count; ++j) {
            const std::uint64_t bit = (word >> j) & 1;
            number += static_cast<int>(bit & ~before);
            at[j] = run_value[number & -static_cast<int>(bit)];
            before = bit;
          }
        }
      }
    }
  }

 private:
  // Calls visit(first, last) for the runs of one column's bits, in order.
  template <typename Visit>
  void for_each_run(const std::uint64_t* column, Visit&& visit) const {
    int open = 0;
    for (int w = 0; w < words_; ++w) {
      const std::uint64_t word = column[w];
      if (word == 0) continue;
      const std::uint64_t above = w > 0 ? column[w - 1] >> 63 : 0;
      const std::uint64_t below = w + 1 < words_ ? column[w + 1] & 1 : 0;
      std::uint64_t starts = word & ~((word << 1) | above);
      std::uint64_t ends = word & ~((word >> 1) | (below << 63));
      const int base = 64 * w;
      // Starts and ends alternate, a start first; a run of one pixel has
      // both on one bit.
      while ((starts | ends) != 0) {
        const std::uint64_t next = (starts | ends) & ~((starts | ends) - 1);
        if (starts & next) {
          open = base + lowest_set_bit(next);
          starts &= ~next;
        }
        if (ends & next) {
          visit(open, base + lowest_set_bit(next));
          ends &= ~next;
        }
      }
    }
  }

  int nrow_;
  int ncol_;
  int words_;
  std::vector<std::uint64_t> bits_;
};

}  // namespace vasko

#endif  // VASKO_CLEANUP_RUN_FOREST_H
