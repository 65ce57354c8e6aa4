// Connected medial axis of a volume, a curve skeleton with radii: the
// foreground is thinned in order of increasing Euclidean distance to the
// background, and a voxel is deleted when that keeps every object, tunnel
// and cavity (a simple voxel, 26-connected objects and 6-connected
// background: distance/simple_voxel.h) and it is not the end of a curve
// (it has at least two foreground voxels among its 26 neighbours). A pass
// over the ordered voxels decides each voxel on the volume as earlier
// deletions have left it: the rule of the 2-D connected medial axis
// (connected_medial_axis.cpp) carried to 26 neighbours. That axis makes one
// pass; here the voxels kept are visited again, in the same order, until a
// pass deletes none, since in 3-D one pass leaves many voxels that a later
// deletion made removable (over a quarter of the axis of random blobs), so
// the axis is one voxel thin. On a matrix it is the 2-D axis wherever that
// one is thin.
//
// The order: squared distance in voxels (whatever the spacing), then the
// number of background voxels among the 26 neighbours in the input (more
// foreground around goes first, so corners go last and keep their
// branch), then storage order. Outside the volume is background for the
// neighbourhood tests; distances are measured to background voxels inside
// the volume only, as in the distance transform. A closed shell cannot
// thin to a curve without opening its cavity, so a hollow object keeps a
// one-voxel surface around each cavity.
//
// The work follows the foreground: the voxels live as bits, a column (one
// line along rows) per run of words, with background all round, so the
// scattered reads of the thinning stay in the cache and every 3 x 3 x 3
// window is nine reads without a bounds test. The visiting order comes
// from one counting sort; the keys wait in the distance map, which gets
// its distances back as the order is written (with a spacing, the map in
// units takes its place), and the order itself lives in the memory of the
// skeleton until the skeleton is written.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "binding/routines.h"
#include "distance/simple_voxel.h"
#include "image/image_shape.h"
#include "image/streaming_stores.h"

namespace {

using std::uint32_t;
using std::uint64_t;

constexpr int neighbours = 26;
constexpr double infinity = std::numeric_limits<double>::infinity();

inline int popcount27(uint32_t x) {
  x -= (x >> 1) & 0x55555555u;
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int>((x * 0x01010101u) >> 24);
}

// Deletable: simple and not the end of a curve.
inline bool may_go(uint32_t window) {
  return popcount27(window & ~vasko::simple_voxel::centre) >= 2 &&
         vasko::simple_voxel::is_simple(window);
}

// may_go() through a direct-mapped cache of recent neighbourhoods: smooth
// surfaces repeat a few of them, and a hit (over nine in ten on blobs)
// costs less than the two floods of the test. An entry holds the 26 bits
// of a neighbourhood, a bit that it is filled and the answer.
class DeletableCache {
 public:
  DeletableCache() : entries_(std::size_t(1) << bits, 0) {}
  bool operator()(uint32_t window) {
    const uint32_t around = window & ~vasko::simple_voxel::centre;
    uint32_t& entry = entries_[(around * 0x9E3779B1u) >> (32 - bits)];
    if ((entry >> 2) == around && (entry & filled) != 0) return (entry & 1) != 0;
    const bool go = may_go(around);
    entry = (around << 2) | filled | (go ? 1u : 0u);
    return go;
  }

 private:
  static constexpr int bits = 16;
  static constexpr uint32_t filled = 2;
  std::vector<uint32_t> entries_;
};

// The foreground as bits: bit r of column (c, s)'s run of words is row r,
// every run has at least one spare bit above its last row, a layer of
// empty columns lies all round (c = -1, cols; s = -1, slices), and one zero
// word before and after the whole. A position is the index of a voxel's
// bit.
template <typename Position>
class VolumeBits {
 public:
  VolumeBits(const int* voxels, const vasko::ImageShape& shape)
      : rows_(shape.rows),
        cols_(shape.cols),
        slices_(shape.slices),
        words_per_column_((static_cast<std::size_t>(shape.rows) + 64) / 64),
        column_bits_(words_per_column_ * 64),
        slice_bits_((static_cast<std::size_t>(shape.cols) + 2) * column_bits_),
        words_((static_cast<std::size_t>(shape.cols) + 2) * (static_cast<std::size_t>(shape.slices) + 2) *
                   words_per_column_ +
               2,
               0) {
    for (int s = 0; s < slices_; ++s) {
      for (int c = 0; c < cols_; ++c) {
        const int* column = voxels + (static_cast<R_xlen_t>(s) * cols_ + c) * rows_;
        uint64_t* to = words_.data() + first_word(c, s);
        for (int r = 0; r < rows_; r += 64) {
          const int n = std::min(64, rows_ - r);
          uint64_t word = 0;
          for (int i = 0; i < n; ++i) word |= static_cast<uint64_t>(column[r + i] != 0) << i;
          to[r / 64] = word;
          count_ += __builtin_popcountll(word);
        }
      }
    }
  }

  R_xlen_t count() const { return count_; }

  // The 3 x 3 x 3 window of the voxel at position p (simple_voxel.h order).
  uint32_t window(Position p) const {
    const std::size_t q = static_cast<std::size_t>(p) - 1 - column_bits_ - slice_bits_;
    const uint64_t* w = words_.data();
    // Three rows from bit `at`; they may reach into the next word:
    // (w[i + 1] << 1) << (63 - shift) is w[i + 1] << (64 - shift), and 0
    // where shift is 0.
    const auto rows = [w](std::size_t at) {
      const std::size_t i = at >> 6;
      const int shift = static_cast<int>(at & 63);
      return static_cast<uint32_t>(((w[i] >> shift) | ((w[i + 1] << 1) << (63 - shift))) & 7);
    };
    uint32_t bits = 0;
    for (int ds = 0; ds < 3; ++ds) {
      const std::size_t slice = q + ds * slice_bits_;
      bits |= rows(slice) << (9 * ds);
      bits |= rows(slice + column_bits_) << (9 * ds + 3);
      bits |= rows(slice + 2 * column_bits_) << (9 * ds + 6);
    }
    return bits;
  }

  void clear(Position p) { words_[p >> 6] &= ~(uint64_t{1} << (p & 63)); }

  // Calls f(k, p) for each foreground voxel in storage order, k its offset
  // in the volume and p its position.
  template <typename F>
  void for_each_foreground(F f) const {
    for (int s = 0; s < slices_; ++s) {
      for (int c = 0; c < cols_; ++c) {
        const std::size_t first = first_word(c, s);
        const R_xlen_t column = (static_cast<R_xlen_t>(s) * cols_ + c) * rows_;
        for (std::size_t b = 0; b < words_per_column_; ++b) {
          uint64_t word = words_[first + b];
          while (word != 0) {
            const int bit = __builtin_ctzll(word);
            word &= word - 1;
            f(column + static_cast<R_xlen_t>(b) * 64 + bit, static_cast<Position>((first + b) * 64 + bit));
          }
        }
      }
    }
  }

  // Calls f(k, background) for each foreground voxel in storage order, k
  // its offset and background the number of background voxels among its 26
  // neighbours, counted for a whole word of rows at once: each of the nine
  // columns around adds its three rows as a 2-bit number per bit, and the
  // nine low and nine high bits are each added up by full adders.
  template <typename F>
  void for_each_foreground_counted(F f) const {
    const uint64_t* w = words_.data();
    const std::size_t n = words_per_column_;
    const std::ptrdiff_t column_step = static_cast<std::ptrdiff_t>(n);
    const std::ptrdiff_t slice_step = (static_cast<std::ptrdiff_t>(cols_) + 2) * column_step;
    // The rows above and below each bit of w[j]: the word before a column's
    // first holds background in its top bit (the spare bit), and a bit
    // whose row below lies past the column is the spare bit itself.
    const auto above = [w](std::size_t j) { return (w[j] << 1) | (w[j - 1] >> 63); };
    const auto below = [w](std::size_t j) { return (w[j] >> 1) | (w[j + 1] << 63); };
    const auto add3 = [](uint64_t a, uint64_t b, uint64_t c, uint64_t& sum, uint64_t& carry) {
      const uint64_t ab = a ^ b;
      sum = ab ^ c;
      carry = (a & b) | (c & ab);
    };
    // Four bit planes of the sum of nine planes.
    const auto add9 = [&add3](const uint64_t* x, uint64_t* out) {
      uint64_t s1, c1, s2, c2, s3, c3, c4, t, c5;
      add3(x[0], x[1], x[2], s1, c1);
      add3(x[3], x[4], x[5], s2, c2);
      add3(x[6], x[7], x[8], s3, c3);
      add3(s1, s2, s3, out[0], c4);
      add3(c1, c2, c3, t, c5);
      out[1] = t ^ c4;
      const uint64_t c6 = t & c4;
      out[2] = c5 ^ c6;
      out[3] = c5 & c6;
    };
    for (int s = 0; s < slices_; ++s) {
      for (int c = 0; c < cols_; ++c) {
        const std::size_t first = first_word(c, s);
        const R_xlen_t column = (static_cast<R_xlen_t>(s) * cols_ + c) * rows_;
        for (std::size_t b = 0; b < n; ++b) {
          const std::size_t j = first + b;
          uint64_t word = w[j];
          if (word == 0) continue;
          uint64_t low[9], high[9];
          int i = 0;
          for (int ds = -1; ds <= 1; ++ds) {
            for (int dc = -1; dc <= 1; ++dc, ++i) {
              const std::size_t at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(j) + ds * slice_step +
                                                              dc * column_step);
              add3(above(at), w[at], below(at), low[i], high[i]);
            }
          }
          uint64_t ones[4], twos[4];
          add9(low, ones);
          add9(high, twos);
          while (word != 0) {
            const int bit = __builtin_ctzll(word);
            word &= word - 1;
            const int total = static_cast<int>(((ones[0] >> bit) & 1) | ((ones[1] >> bit) & 1) << 1 |
                                               ((ones[2] >> bit) & 1) << 2 | ((ones[3] >> bit) & 1) << 3) +
                              2 * static_cast<int>(((twos[0] >> bit) & 1) | ((twos[1] >> bit) & 1) << 1 |
                                                   ((twos[2] >> bit) & 1) << 2 | ((twos[3] >> bit) & 1) << 3);
            // The total counts the voxel itself.
            f(column + static_cast<R_xlen_t>(b) * 64 + bit, 27 - total);
          }
        }
      }
    }
  }

  // The result goes past the cache: R reads it only after the call.
  void write(int* to) const {
    std::vector<int> column(static_cast<std::size_t>(rows_));
    for (int s = 0; s < slices_; ++s) {
      for (int c = 0; c < cols_; ++c) {
        const uint64_t* from = words_.data() + first_word(c, s);
        for (int r = 0; r < rows_; ++r) column[r] = static_cast<int>((from[r >> 6] >> (r & 63)) & 1);
        vasko::stream_ints(to + (static_cast<R_xlen_t>(s) * cols_ + c) * rows_, column.data(), column.size());
      }
    }
    vasko::streamed_stores_done();
  }

  // Bits in all, to choose the width of a position.
  static double bits(const vasko::ImageShape& shape) {
    return (static_cast<double>(shape.cols) + 2) * (static_cast<double>(shape.slices) + 2) *
               ((static_cast<double>(shape.rows) + 64) / 64 * 64) +
           128;
  }

 private:
  std::size_t first_word(int c, int s) const {
    return 1 + ((static_cast<std::size_t>(s) + 1) * (static_cast<std::size_t>(cols_) + 2) + c + 1) *
                   words_per_column_;
  }

  int rows_;
  int cols_;
  int slices_;
  std::size_t words_per_column_;
  std::size_t column_bits_;
  std::size_t slice_bits_;
  std::vector<uint64_t> words_;
  R_xlen_t count_ = 0;
};

// Keys below this many get a histogram of their own, for n foreground
// voxels; beyond it distances are ranked among those that occur.
inline std::size_t few_keys(std::size_t n) { return std::max<std::size_t>(std::size_t(1) << 16, n / 4); }

// The squared distance in voxels of a foreground voxel whose distance is d
// (a correctly rounded square root of a whole number).
inline uint64_t squared_voxels(double d) { return static_cast<uint64_t>(d * d + 0.5); }

// Orders the foreground by (squared distance, background count, offset)
// and thins it in that order. `map` holds the distances in voxels on entry,
// and on return where `restore` (else the keys of the order); `scratch`
// (one int per voxel) may hold the order.
template <typename Position>
void thin_in_order(VolumeBits<Position>& voxels, double* map, bool has_background, int* scratch,
                   bool restore) {
  const std::size_t n = static_cast<std::size_t>(voxels.count());
  if (n == 0) return;
  uint64_t largest = 0;
  if (has_background) {
    voxels.for_each_foreground([&](R_xlen_t k, Position) { largest = std::max(largest, squared_voxels(map[k])); });
  }
  const bool by_distance = (largest + 1) * neighbours + neighbours < few_keys(n);
  // Where distances spread too far for a histogram, their ranks among the
  // distinct values present stand in for them.
  std::vector<uint64_t> distinct;
  if (!by_distance) {
    distinct.reserve(n);
    voxels.for_each_foreground([&](R_xlen_t k, Position) { distinct.push_back(squared_voxels(map[k])); });
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    distinct.shrink_to_fit();
  }
  const std::size_t levels = by_distance ? static_cast<std::size_t>(largest) + 1 : distinct.size();
  // start[key + 1] counts the key, then start[key] is where its run begins.
  std::vector<Position> start(levels * (neighbours + 1) + 1, 0);
  uint64_t last_squared = std::numeric_limits<uint64_t>::max();
  uint64_t last_rank = 0;
  voxels.for_each_foreground_counted([&](R_xlen_t k, int background) {
    const uint64_t squared = has_background ? squared_voxels(map[k]) : 0;
    uint64_t level = squared;
    if (!by_distance) {
      if (squared != last_squared) {
        last_rank = static_cast<uint64_t>(std::lower_bound(distinct.begin(), distinct.end(), squared) -
                                          distinct.begin());
        last_squared = squared;
      }
      level = last_rank;
    }
    const uint64_t key = level * (neighbours + 1) + static_cast<uint64_t>(background);
    // The key waits in the map (a whole number below 2^53).
    map[k] = static_cast<double>(key);
    ++start[key + 1];
  });
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::unique_ptr<Position[]> own_order;
  Position* order = reinterpret_cast<Position*>(scratch);
  if (sizeof(Position) > sizeof(int)) {
    own_order.reset(new Position[n]);
    order = own_order.get();
  }
  voxels.for_each_foreground([&](R_xlen_t k, Position p) {
    const uint64_t key = static_cast<uint64_t>(map[k]);
    order[start[key]++] = p;
    if (!restore) return;
    const uint64_t level = key / (neighbours + 1);
    const uint64_t squared = by_distance ? level : distinct[level];
    map[k] = has_background ? std::sqrt(static_cast<double>(squared)) : infinity;
  });
  start = std::vector<Position>();
  distinct = std::vector<uint64_t>();

  // The first pass decides every voxel once; a voxel kept there may become
  // deletable by a later deletion next to it, so the survivors are visited
  // again, in the same order, until a pass deletes none.
  std::size_t left = n;
  DeletableCache deletable;
  for (bool deleted = true; deleted;) {
    deleted = false;
    std::size_t kept = 0;
    for (std::size_t j = 0; j < left; ++j) {
      const Position p = order[j];
      if (deletable(voxels.window(p))) {
        voxels.clear(p);
        deleted = true;
      } else {
        order[kept++] = p;
      }
    }
    left = kept;
  }
}

// v != 0 as 0/1 for each voxel: NA (and NaN) is foreground.
template <int RTYPE>
void write_foreground(SEXP image, int* to, R_xlen_t size) {
  const auto* from = Rcpp::Vector<RTYPE>(image).begin();
  for (R_xlen_t k = 0; k < size; ++k) to[k] = from[k] != 0;
}

// Thins the foreground of `skeleton` (0/1 on entry, the axis on return);
// `distance` holds the distances in voxels on entry and in units of the
// spacing on return.
template <typename Position>
void thin_volume(const vasko::ImageShape& shape, const vasko::PixelSpacing& step,
                 const Rcpp::NumericVector& spacing, bool has_background, Rcpp::IntegerVector& skeleton,
                 Rcpp::NumericVector& distance) {
  int* out = skeleton.begin();
  VolumeBits<Position> voxels(out, shape);
  if (step.unit()) {
    thin_in_order<Position>(voxels, distance.begin(), has_background, out, true);
  } else {
    // The map in voxels is done with once the order is known; a large one
    // is freed before the map in units is made, so only one is ever held.
    const VolumeBits<Position> input = voxels;
    thin_in_order<Position>(voxels, distance.begin(), has_background, out, false);
    const bool large = static_cast<double>(shape.size()) * sizeof(double) >= 64.0 * 1024 * 1024;
    distance = Rcpp::NumericVector();
    if (large) R_gc();
    input.write(out);
    distance = euclidean_distance_3d_cpp(skeleton, spacing);
  }
  voxels.write(out);
}

}  // namespace

Rcpp::List connected_medial_axis_3d_cpp(SEXP image, Rcpp::NumericVector spacing) {
  const vasko::ImageShape shape = vasko::image_shape(image);
  const vasko::PixelSpacing step = vasko::checked_spacing(spacing, 3);
  const R_xlen_t size = shape.size();
  Rcpp::IntegerVector skeleton(Rf_allocVector(INTSXP, size));
  Rf_setAttrib(skeleton, R_DimSymbol, Rf_duplicate(Rf_getAttrib(image, R_DimSymbol)));
  int* out = skeleton.begin();
  switch (TYPEOF(image)) {
    case INTSXP: write_foreground<INTSXP>(image, out, size); break;
    case LGLSXP: write_foreground<LGLSXP>(image, out, size); break;
    case RAWSXP: write_foreground<RAWSXP>(image, out, size); break;
    case REALSXP: write_foreground<REALSXP>(image, out, size); break;
    default: Rcpp::stop("The image must be an integer, logical, raw or double array.");
  }
  // Voxels go in order of their distance in voxels; the distance returned
  // is in the units of the spacing.
  Rcpp::NumericVector distance = euclidean_distance_3d_cpp(skeleton, Rcpp::NumericVector{1.0, 1.0, 1.0});
  if (size == 0) return Rcpp::List::create(Rcpp::Named("skeleton") = skeleton, Rcpp::Named("distance") = distance);
  double* map = distance.begin();
  bool has_background = false;
  for (R_xlen_t k = 0; k < size && !has_background; ++k) has_background = out[k] == 0;

  if (VolumeBits<uint32_t>::bits(shape) < 4294967295.0) {
    thin_volume<uint32_t>(shape, step, spacing, has_background, skeleton, distance);
  } else {
    thin_volume<uint64_t>(shape, step, spacing, has_background, skeleton, distance);
  }
  return Rcpp::List::create(Rcpp::Named("skeleton") = skeleton, Rcpp::Named("distance") = distance);
}
