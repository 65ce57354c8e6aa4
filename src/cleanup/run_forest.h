// Connected components of the runs of an image's columns.
//
// A run is a maximal piece of one column whose pixels are all members
// (foreground: value != 0, NA included; or background: value == 0). The
// first pass finds the runs column by column, in R's storage order, gives
// each run the next number, and joins it in a union-find forest with the
// runs of the previous column that it touches. A root is always the
// smallest run of its tree, so the roots in increasing order are the
// components in the order of their first pixel, the numbering that
// labelling promises. The second pass finds the same runs again, in the same
// order, and writes each pixel of the result once, in storage order.
//
// Only the forest (one int per run) is kept beyond the result: the runs
// themselves are found again rather than stored. Runs are found with SSE2
// compares of eight values at a time where the compiler offers them.
#ifndef VASKO_CLEANUP_RUN_FOREST_H
#define VASKO_CLEANUP_RUN_FOREST_H

#include "image/image_matrix.h"

#include <algorithm>
#include <climits>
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

inline int lowest_set_bit(unsigned mask) {
#if defined(__GNUC__)
  return __builtin_ctz(mask);
#else
  int bit = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++bit;
  }
  return bit;
#endif
}

// The first row at or after r whose value is zero (kZero) or non-zero
// (!kZero), or n when there is none. The first value is tested on its own:
// on noise most runs are a pixel or two long.
template <bool kZero>
inline int next_row(const int* x, int r, int n) {
  if (r >= n || (x[r] == 0) == kZero) return r;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (r + 8 <= n) {
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + r)), zero);
    const __m128i b =
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + r + 4)), zero);
    // Two bits per value, the values in order.
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi32(a, b)));
    if (!kZero) mask ^= 0xFFFFu;
    if (mask != 0) return r + (lowest_set_bit(mask) >> 1);
    r += 8;
  }
#endif
  while (r < n && (x[r] == 0) != kZero) ++r;
  return r;
}

// Calls visit(c, first, last) for every run of members of column c,
// rows first..last, in storage order.
template <bool kBackground, typename Visit>
inline void for_each_run_of_column(const int* column, int c, int nrow, Visit&& visit) {
  int r = 0;
  while (true) {
    r = next_row<kBackground>(column, r, nrow);
    if (r >= nrow) return;
    const int end = next_row<!kBackground>(column, r + 1, nrow);
    visit(c, r, end - 1);
    r = end + 1;
  }
}

template <bool kBackground, typename Visit>
inline void for_each_run(const int* image, int nrow, int ncol, Visit&& visit) {
  const R_xlen_t n = nrow;
  for (int c = 0; c < ncol; ++c) {
    for_each_run_of_column<kBackground>(image + c * n, c, nrow, visit);
  }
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

// The first pass. Runs of one column touch those of the next that overlap
// them row for row (4-connectivity) or that overlap them or end one row
// before or after them (8-connectivity: the diagonal steps). on_run(number,
// c, first, last) is told of every run as it is numbered.
template <bool kBackground, typename OnRun>
void build_run_forest(const int* image, int nrow, int ncol, bool eight_connected,
                      RunForest& forest, OnRun&& on_run) {
  const int reach = eight_connected ? 1 : 0;
  const R_xlen_t n = nrow;
  // The rows of the runs of the previous column and of this one; the runs
  // of the previous column are numbered from previous_start on.
  std::vector<int> previous_first, previous_last, current_first, current_last;
  int previous_start = 0;
  forest.parent.clear();
  for (int c = 0; c < ncol; ++c) {
    const int current_start = static_cast<int>(forest.parent.size());
    const int count = static_cast<int>(previous_first.size());
    int cursor = 0;
    current_first.clear();
    current_last.clear();
    for_each_run_of_column<kBackground>(image + c * n, c, nrow, [&](int, int first, int last) {
      const int number = static_cast<int>(forest.parent.size());
      forest.parent.push_back(number);
      // Runs of the previous column that end above this one touch no later
      // run of this column either.
      while (cursor < count && previous_last[cursor] < first - reach) ++cursor;
      for (int q = cursor; q < count && previous_first[q] <= last + reach; ++q) {
        forest.unite(number, previous_start + q);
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

}  // namespace vasko

#endif  // VASKO_CLEANUP_RUN_FOREST_H
