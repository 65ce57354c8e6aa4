// The runs of a volume's lines along the first axis (rows) and their
// union-find forest, 6-, 18- or 26-connected: the passes shared by the
// labelling (VolumeRuns), the hole filling and the removal of small
// objects (WindowedVolumeRuns) of volumes.
//
// A line (c, s) has earlier neighbours (c - 1, s), (c, s - 1), and with
// edges and corners (c - 1, s - 1) and (c + 1, s - 1). Runs are numbered in
// storage order and a root is the smallest run of its tree, so the roots
// in increasing order are the components in the order of their first
// voxel. The voxels are read in place, of any type with_voxels() gives.
//
// VolumeRuns keeps the rows of every run and writes the result in one
// forward pass: the fastest for labels, whose int result is four times the
// size of a raw volume anyway.
//
// WindowedVolumeRuns needs next to no memory beyond the result: the first
// pass keeps the rows of the runs of two slices only; the
// forest holds one int per run (a root holds minus its component's size),
// and it lives in the routine's result, which is written last, from the
// last line back to the first, once the runs of each line have been found
// again from the image. A line's result then never overwrites the forest
// of earlier lines as long as those runs take no more bytes than the lines
// before it: always for an int result (a run has a voxel), and for a raw
// result while runs are at most one in four voxels; past that the forest
// moves to a vector of its own.
#ifndef VASKO_CLEANUP_VOLUME_RUNS_H
#define VASKO_CLEANUP_VOLUME_RUNS_H

#include "cleanup/run_forest.h"
#include "image/binary_values.h"
#include "image/image_shape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vasko {

// A neighbouring line one step back along columns (dc) and slices (ds),
// and how far a run may end before or after a run there and still touch
// it.
struct EarlierLine {
  int dc;
  int ds;
  int reach;
};

inline std::vector<EarlierLine> earlier_lines(int connectivity) {
  switch (connectivity) {
    case 6:
      return {{-1, 0, 0}, {0, -1, 0}};
    case 18:
      return {{-1, 0, 1}, {0, -1, 1}, {-1, -1, 0}, {1, -1, 0}};
    default:
      return {{-1, 0, 1}, {0, -1, 1}, {-1, -1, 1}, {1, -1, 1}};
  }
}

// Whether the values read are those of a binary volume as the R side lets
// one through unchecked: 0/1, or 0/255, and no NA. `any` is the or of all
// values, `common` the and of the non-zero ones.
template <typename T>
class BinaryCheck;

template <>
class BinaryCheck<Rbyte> {
 public:
  // Bit j set where values[j] == 0, for the `count` (at most 64) values,
  // which are checked on the way with kCheck.
  template <bool kCheck>
  std::uint64_t zero_bits(const Rbyte* values, int count) {
    std::uint64_t bits = 0;
    int j = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; j + 16 <= count; j += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j));
      const __m128i is_zero = _mm_cmpeq_epi8(v, zero);
      if (kCheck) {
        any_ = _mm_or_si128(any_, v);
        common_ = _mm_and_si128(common_, _mm_or_si128(v, is_zero));
      }
      bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(is_zero))) << j;
    }
#endif
    for (; j < count; ++j) {
      const unsigned v = values[j];
      any_tail_ |= v;
      common_tail_ &= v == 0 ? 0xFFu : v;
      bits |= static_cast<std::uint64_t>(v == 0) << j;
    }
    return bits;
  }

  bool binary() const {
    unsigned any = any_tail_;
    unsigned common = common_tail_;
#if defined(__SSE2__)
    alignas(16) Rbyte any_lanes[16], common_lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(any_lanes), any_);
    _mm_store_si128(reinterpret_cast<__m128i*>(common_lanes), common_);
    for (int j = 0; j < 16; ++j) {
      any |= any_lanes[j];
      common &= common_lanes[j];
    }
#endif
    return any == 0 || (any == common && (any == 1 || any == 255));
  }

 private:
#if defined(__SSE2__)
  __m128i any_ = _mm_setzero_si128();
  __m128i common_ = _mm_set1_epi8(-1);
#endif
  unsigned any_tail_ = 0;
  unsigned common_tail_ = 0xFFu;
};

// Integer and logical values: the package's shared check of binary values.
template <>
class BinaryCheck<int> {
 public:
  template <bool kCheck>
  std::uint64_t zero_bits(const int* values, int count) {
    std::uint64_t bits = 0;
    int j = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto load = [&](int at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + at));
      const __m128i is_zero = _mm_cmpeq_epi32(v, zero);
      if (kCheck) values_.add(v, is_zero);
      return is_zero;
    };
    for (; j + 16 <= count; j += 16) {
      const __m128i low = _mm_packs_epi32(load(j), load(j + 4));
      const __m128i high = _mm_packs_epi32(load(j + 8), load(j + 12));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
      bits |= static_cast<std::uint64_t>(mask) << j;
    }
#endif
    for (; j < count; ++j) {
      if (kCheck) values_.add(values[j]);
      bits |= static_cast<std::uint64_t>(values[j] == 0) << j;
    }
    return bits;
  }

  bool binary() const { return values_.binary(); }

 private:
  BinaryValues values_;
};

// One voxel line's member bits, 64 voxels a word, and its runs.
template <bool kBackground, bool kCheck, typename T>
inline void read_line(const T* line, int rows, std::uint64_t* bits, BinaryCheck<T>& check) {
  const int words = rows / 64 + (rows % 64 != 0);
  for (int w = 0; w < words; ++w) {
    const int base = 64 * w;
    const int count = std::min(64, rows - base);
    const std::uint64_t valid = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
    const std::uint64_t zeros = check.template zero_bits<kCheck>(line + base, count);
    bits[w] = (kBackground ? zeros : ~zeros) & valid;
  }
}

// Appends the first and last row of each run of the member bits.
inline void append_runs(const std::uint64_t* bits, int rows, std::vector<int>& first,
                        std::vector<int>& last) {
  const int words = rows / 64 + (rows % 64 != 0);
  int open = -1;
  for (int w = 0; w < words; ++w) {
    const int base = 64 * w;
    const int count = std::min(64, rows - base);
    const std::uint64_t valid = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
    // `sought` holds the bits of the class whose next voxel starts (or
    // ends) a run.
    std::uint64_t sought = open < 0 ? bits[w] : ~bits[w] & valid;
    while (sought != 0) {
      const int bit = lowest_set_bit(sought);
      if (open < 0) {
        open = base + bit;
      } else {
        first.push_back(open);
        last.push_back(base + bit - 1);
        open = -1;
      }
      sought = ~sought & valid & (~std::uint64_t(0) << bit);
    }
  }
  if (open >= 0) {
    first.push_back(open);
    last.push_back(rows - 1);
  }
}

// Sets the bits first to last (inclusive) of a line's words.
inline void set_bits(std::uint64_t* bits, int first, int last) {
  const int w0 = first / 64;
  const int w1 = last / 64;
  const std::uint64_t from = ~std::uint64_t(0) << (first % 64);
  const std::uint64_t to = ~std::uint64_t(0) >> (63 - last % 64);
  if (w0 == w1) {
    bits[w0] |= from & to;
    return;
  }
  bits[w0] |= from;
  for (int w = w0 + 1; w < w1; ++w) bits[w] = ~std::uint64_t(0);
  bits[w1] |= to;
}

inline void clear_bits(std::uint64_t* bits, int first, int last) {
  const int w0 = first / 64;
  const int w1 = last / 64;
  const std::uint64_t from = ~std::uint64_t(0) << (first % 64);
  const std::uint64_t to = ~std::uint64_t(0) >> (63 - last % 64);
  if (w0 == w1) {
    bits[w0] &= ~(from & to);
    return;
  }
  bits[w0] &= ~from;
  for (int w = w0 + 1; w < w1; ++w) bits[w] = 0;
  bits[w1] &= ~to;
}

// Eight bits as eight bytes of 0 or 1, lowest bit first.
struct ByteSpread {
  std::uint64_t bytes[256];
  ByteSpread() {
    for (int b = 0; b < 256; ++b) {
      std::uint64_t v = 0;
      for (int j = 0; j < 8; ++j) v |= static_cast<std::uint64_t>((b >> j) & 1) << (8 * j);
      bytes[b] = v;
    }
  }
};

// A line of 0/1 from its bits.
inline void write_bits(Rbyte* line, const std::uint64_t* bits, int rows) {
  static const ByteSpread spread;
  const int words = rows / 64 + (rows % 64 != 0);
  for (int w = 0; w < words; ++w) {
    const int base = 64 * w;
    const int count = std::min(64, rows - base);
    const std::uint64_t word = bits[w];
    Rbyte* at = line + base;
    if (word == 0) {
      std::memset(at, 0, count);
    } else if (count == 64 && word == ~std::uint64_t(0)) {
      std::memset(at, 1, 64);
    } else {
      int j = 0;
      for (; j + 8 <= count; j += 8) {
        std::memcpy(at + j, &spread.bytes[(word >> j) & 0xFF], 8);
      }
      for (; j < count; ++j) at[j] = static_cast<Rbyte>((word >> j) & 1);
    }
  }
}

inline void write_bits(int* line, const std::uint64_t* bits, int rows) {
  const int words = rows / 64 + (rows % 64 != 0);
  for (int w = 0; w < words; ++w) {
    const int base = 64 * w;
    const int count = std::min(64, rows - base);
    const std::uint64_t word = bits[w];
    int* at = line + base;
    if (word == 0) {
      std::fill(at, at + count, 0);
    } else if (count == 64 && word == ~std::uint64_t(0)) {
      std::fill(at, at + 64, 1);
    } else {
      for (int j = 0; j < count; ++j) at[j] = static_cast<int>((word >> j) & 1);
    }
  }
}

class VolumeRuns {
 public:
  explicit VolumeRuns(const ImageShape& shape)
      : rows_(shape.rows), cols_(shape.cols), lines_(shape.cols * shape.slices),
        line_start(static_cast<std::size_t>(shape.cols) * shape.slices + 1, 0) {}

  RunForest forest;
  // Runs of line l are numbered from line_start[l] to line_start[l + 1] - 1.
  std::vector<int> line_start;
  std::vector<int> first, last;

  int run_count() const { return static_cast<int>(first.size()); }

  // The first pass over the members (background, value 0, or foreground,
  // any other value) of `image`.
  template <bool kBackground, typename T>
  void build(const T* image, int connectivity) {
    const int rows = rows_;
    const int cols = cols_;
    // Counted so that nothing passes INT_MAX on the longest lines.
    const int words = rows / 64 + (rows % 64 != 0);
    const std::vector<EarlierLine> neighbours = earlier_lines(connectivity);
    for (int l = 0; l < lines_; ++l) {
      const int c = l % cols;
      const int s = l / cols;
      const T* line = image + static_cast<R_xlen_t>(l) * rows;
      const int start = run_count();
      line_start[l] = start;
      // The runs from the member bits, 64 voxels at a time: `sought` holds
      // the bits of the class whose next voxel starts (or ends) a run.
      int open = -1;
      for (int w = 0; w < words; ++w) {
        const int base = 64 * w;
        const int count = std::min(64, rows - base);
        const std::uint64_t valid =
            count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
        const std::uint64_t zeros = zero_bits(line + base, count);
        const std::uint64_t members = (kBackground ? zeros : ~zeros) & valid;
        std::uint64_t sought = open < 0 ? members : ~members & valid;
        while (sought != 0) {
          const int bit = lowest_set_bit(sought);
          if (open < 0) {
            open = base + bit;
          } else {
            first.push_back(open);
            last.push_back(base + bit - 1);
            open = -1;
          }
          sought = ~sought & valid & (~std::uint64_t(0) << bit);
        }
      }
      if (open >= 0) {
        first.push_back(open);
        last.push_back(rows - 1);
      }
      for (int number = static_cast<int>(forest.parent.size()); number < run_count(); ++number) {
        forest.parent.push_back(number);
      }
      const int end = run_count();
      line_start[l + 1] = end;
      if (start == end) continue;
      for (const EarlierLine& nb : neighbours) {
        const int nc = c + nb.dc;
        const int ns = s + nb.ds;
        if (nc < 0 || nc >= cols || ns < 0) continue;
        const int other = ns * cols + nc;
        const int q_end = line_start[other + 1];
        int cursor = line_start[other];
        for (int k = start; k < end && cursor < q_end; ++k) {
          // Runs there that end above this one touch no later run here.
          while (cursor < q_end && last[cursor] < first[k] - nb.reach) ++cursor;
          for (int q = cursor; q < q_end && first[q] <= last[k] + nb.reach; ++q) {
            forest.unite(k, q);
          }
        }
      }
    }
  }

  // The second pass: value[k] on the voxels of run k, `outside` elsewhere.
  template <typename Out, typename V>
  void write(Out* out, const std::vector<V>& value, Out outside) const {
    const int rows = rows_;
    int k = 0;
    for (int l = 0; l < lines_; ++l) {
      Out* line = out + static_cast<R_xlen_t>(l) * rows;
      const int end = line_start[l + 1];
      int r = 0;
      for (; k < end; ++k) {
        const Out v = static_cast<Out>(value[k]);
        for (; r < first[k]; ++r) line[r] = outside;
        for (; r <= last[k]; ++r) line[r] = v;
      }
      for (; r < rows; ++r) line[r] = outside;
    }
  }

 private:
  int rows_;
  int cols_;
  int lines_;
};

// A line of 0/1 straight from its voxels: 1 where a voxel is not 0.
template <typename Out, typename T>
inline void write_members(Out* line, const T* voxels, int rows) {
  for (int j = 0; j < rows; ++j) line[j] = voxels[j] != 0;
}

inline void write_members(Rbyte* line, const Rbyte* voxels, int rows) {
  int j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  for (; j + 16 <= rows; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(voxels + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + j), _mm_andnot_si128(_mm_cmpeq_epi8(v, zero), one));
  }
#endif
  for (; j < rows; ++j) line[j] = voxels[j] != 0;
}

inline void write_members(int* line, const int* voxels, int rows) {
  int j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi32(1);
  for (; j + 4 <= rows; j += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(voxels + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + j), _mm_andnot_si128(_mm_cmpeq_epi32(v, zero), one));
  }
#endif
  for (; j < rows; ++j) line[j] = voxels[j] != 0;
}

// The forest's parents, kept in the result (of type Out) until the result's
// last lines would overwrite them.
template <typename Out>
class RunParents {
 public:
  RunParents(Out* out, R_xlen_t size)
      : data_(reinterpret_cast<int*>(out)),
        capacity_(static_cast<std::size_t>(size) * sizeof(Out) / sizeof(int)) {}

  int* data() { return data_; }
  int size() const { return static_cast<int>(size_); }

  void push(int value) {
    if (size_ == capacity_) spill(2 * size_ + 4096);
    data_[size_++] = value;
  }

  // Before line `l` (of `rows` voxels) is read: its result, written later,
  // must leave the runs of the lines before it alone.
  void before_line(R_xlen_t l, int rows) {
    if (!own_.empty() || l == 0) return;
    if (size_ * sizeof(int) > static_cast<std::size_t>(l) * rows * sizeof(Out)) {
      spill(2 * size_ + 4096);
    }
  }

 private:
  void spill(std::size_t capacity) {
    if (own_.empty()) {
      own_.resize(capacity);
      std::copy(data_, data_ + size_, own_.begin());
    } else {
      own_.resize(capacity);
    }
    data_ = own_.data();
    capacity_ = own_.size();
  }

  int* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::vector<int> own_;
};

template <typename Out>
class WindowedVolumeRuns {
 public:
  WindowedVolumeRuns(const ImageShape& shape, Out* out)
      : parents(out, shape.size()), rows_(shape.rows), cols_(shape.cols),
        slices_(shape.slices), words_(shape.rows / 64 + (shape.rows % 64 != 0)) {}

  // parent[i] <= i for a run in a tree; a root holds minus its size.
  RunParents<Out> parents;

  int find(int i) {
    int* parent = parents.data();
    while (parent[i] >= 0) {
      const int up = parent[i];
      if (parent[up] < 0) return up;
      parent[i] = parent[up];
      i = parent[up];
    }
    return i;
  }

  // Joins two trees under the smaller root.
  void unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    int* parent = parents.data();
    parent[a] += parent[b];
    parent[b] = a;
  }

  // The first pass over the members (background, value 0, or foreground,
  // any other value) of `image`. With kOutside, node 0 stands for the
  // outside of the volume and runs on its border join it. Runs are
  // numbered from the nodes already there. With `check`, false as soon as
  // a slice holds a value that is not binary.
  template <bool kBackground, bool kOutside, typename T>
  bool build(const T* image, int connectivity, bool check) {
    const int rows = rows_;
    const int cols = cols_;
    const std::vector<EarlierLine> neighbours = earlier_lines(connectivity);
    BinaryCheck<T> values;
    std::vector<std::uint64_t> bits(words_);
    // The runs' rows of the previous slice and of this one, each slice's
    // lines' runs from start[c] to start[c + 1] - 1 and numbered from base.
    std::vector<int> first[2], last[2], start[2];
    start[0].resize(cols + 1);
    start[1].resize(cols + 1);
    int base[2] = {0, 0};
    if (kOutside) parents.push(-1);
    line_kinds_.assign((static_cast<std::size_t>(cols) * slices_ + 3) / 4, 0);
    for (int s = 0; s < slices_; ++s) {
      const int now = s & 1;
      const int before = now ^ 1;
      first[now].clear();
      last[now].clear();
      base[now] = parents.size();
      for (int c = 0; c < cols; ++c) {
        const R_xlen_t l = static_cast<R_xlen_t>(s) * cols + c;
        parents.before_line(l, rows);
        read_line<kBackground, true>(image + l * rows, rows, bits.data(), values);
        const int begin = static_cast<int>(first[now].size());
        start[now][c] = begin;
        append_runs(bits.data(), rows, first[now], last[now]);
        const int end = static_cast<int>(first[now].size());
        start[now][c + 1] = end;
        const int kind = end == begin ? kNoRun : end == begin + 1 && first[now][begin] == 0 &&
                                                          last[now][begin] == rows - 1
                                                     ? kWholeLine
                                                     : kOther;
        line_kinds_[l / 4] |= static_cast<std::uint8_t>(kind << (2 * (l % 4)));
        const bool border_line = c == 0 || c == cols - 1 || s == 0 || s == slices_ - 1;
        for (int i = begin; i < end; ++i) {
          const int number = parents.size();
          parents.push(-(last[now][i] - first[now][i] + 1));
          if (kOutside && (border_line || first[now][i] == 0 || last[now][i] == rows - 1)) {
            unite(0, number);
          }
        }
        if (begin == end) continue;
        for (const EarlierLine& nb : neighbours) {
          const int nc = c + nb.dc;
          const int ns = s + nb.ds;
          if (nc < 0 || nc >= cols || ns < 0) continue;
          const int which = nb.ds == 0 ? now : before;
          const std::vector<int>& other_first = first[which];
          const std::vector<int>& other_last = last[which];
          const int q_end = start[which][nc + 1];
          int cursor = start[which][nc];
          for (int k = begin; k < end && cursor < q_end; ++k) {
            // Runs there that end above this one touch no later run here.
            while (cursor < q_end && other_last[cursor] < first[now][k] - nb.reach) ++cursor;
            for (int q = cursor; q < q_end && other_first[q] <= last[now][k] + nb.reach; ++q) {
              unite(base[now] + k, base[which] + q);
            }
          }
        }
      }
      if (check && !values.binary()) return false;
    }
    return true;
  }

  // Points every node straight at its root, roots keeping minus their
  // size; roots come first in their trees, so one forward pass does it.
  void flatten() {
    int* parent = parents.data();
    const int count = parents.size();
    for (int i = 0; i < count; ++i) {
      const int up = parent[i];
      if (up >= 0 && parent[up] >= 0) parent[i] = parent[up];
    }
  }

  // The second pass, from the last line back to the first: the runs of
  // each line are found again and line(out_line, voxels, bits, first,
  // last, number) writes it, `bits` being its member bits, `number` that
  // of its first run and `voxels` the line's voxels where it was read
  // (null for a line of one class). Every run's node must be read before
  // its line is written.
  template <bool kBackground, typename T, typename WriteLine>
  void write_back(const T* image, Out* out, WriteLine&& line) {
    const int rows = rows_;
    BinaryCheck<T> unchecked;
    std::vector<std::uint64_t> bits(words_);
    std::vector<int> first, last;
    first.reserve(rows / 2 + 1);
    last.reserve(rows / 2 + 1);
    int end = parents.size();
    const std::uint64_t last_valid =
        rows % 64 == 0 ? ~std::uint64_t(0) : (std::uint64_t(1) << (rows % 64)) - 1;
    for (R_xlen_t l = static_cast<R_xlen_t>(cols_) * slices_ - 1; l >= 0; --l) {
      // Lines of one class throughout are not read again.
      const int kind = (line_kinds_[l / 4] >> (2 * (l % 4))) & 3;
      first.clear();
      last.clear();
      if (kind == kOther) {
        read_line<kBackground, false>(image + l * rows, rows, bits.data(), unchecked);
        append_runs(bits.data(), rows, first, last);
      } else {
        std::fill(bits.begin(), bits.end(), kind == kNoRun ? 0 : ~std::uint64_t(0));
        bits[words_ - 1] &= last_valid;
        if (kind == kWholeLine) {
          first.push_back(0);
          last.push_back(rows - 1);
        }
      }
      end -= static_cast<int>(first.size());
      line(out + l * rows, kind == kOther ? image + l * rows : nullptr, bits.data(), first, last, end);
    }
  }

 private:
  // What the first pass saw of each line, two bits a line.
  enum LineKind { kNoRun = 0, kWholeLine = 1, kOther = 2 };
  std::vector<std::uint8_t> line_kinds_;

  int rows_;
  int cols_;
  int slices_;
  int words_;
};

}  // namespace vasko

#endif  // VASKO_CLEANUP_VOLUME_RUNS_H
