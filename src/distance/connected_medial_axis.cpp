// Connected medial axis: the foreground is thinned in order of increasing
// Euclidean distance to the background, and a pixel is deleted when that
// keeps every piece and every hole (a simple point) and it is not the end of
// a line. One pass over the ordered pixels decides each pixel once, on the
// image as earlier deletions have left it. The axis stays connected where
// the ridge set is broken, and runs along the distance map's ridges because
// the pixels nearest the background go first.
//
// Among pixels at the same distance, those with more foreground around them
// in the input go first, so that a corner is deleted last and keeps its
// branch; remaining ties go in column-major order. The outside of the image
// is background for the neighbourhood tests, while distances are measured
// to background pixels inside the image only, as in the distance transform.
//
// Blum, H. (1967). A transformation for extracting new descriptors of shape.
// In Models for the Perception of Speech and Visual Form, 362-380.
// Yokoi, S., Toriwaki, J. and Fukumura, T. (1975). An analysis of
// topological properties of digitized binary pictures using local features.
// Computer Graphics and Image Processing 4(1), 63-73.
//
// The work follows the foreground, not the image: the pixels live as bits
// (a 2048 x 2048 image in 512 KB, so the thinning's scattered reads stay in
// the cache), and the visiting order comes from one counting sort whose
// key is a pixel's squared distance (or, where distances spread too far for
// a histogram, its rank among those that occur) times 9 plus its
// background count. Only the foreground's square roots are taken.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "binding/routines.h"
#include "distance/euclidean_distance.h"
#include "image/streaming_stores.h"
#include "image/fresh_matrix.h"

namespace {

using std::uint64_t;

// Bit j of a neighbourhood code is the neighbour P(j + 2): P2 north, then
// clockwise (image_matrix.h); even bits are the four axial neighbours.
constexpr int neighbour_row[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int neighbour_col[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Deletable: Yokoi's 8-connectivity number is 1 (removing the pixel changes
// neither the 8-connected pieces nor the 4-connected holes) and at least two
// neighbours are foreground (not an end point). With y = 1 - x, the number
// is the sum over axial k of y[k] - y[k] y[k + 1] y[k + 2].
bool deletable(int code) {
  int connectivity = 0;
  int neighbours = 0;
  for (int j = 0; j < 8; ++j) {
    neighbours += (code >> j) & 1;
    if (j % 2 != 0) continue;
    const bool y0 = !((code >> j) & 1);
    const bool y1 = !((code >> ((j + 1) % 8)) & 1);
    const bool y2 = !((code >> ((j + 2) % 8)) & 1);
    connectivity += y0 && !(y1 && y2);
  }
  return connectivity == 1 && neighbours >= 2;
}

// A 3 x 3 window as 9 bits, three to a column: bit 3 (dc + 1) + (dr + 1)
// holds the pixel at row offset dr and column offset dc.
constexpr int window_bit(int dr, int dc) { return 3 * (dc + 1) + dr + 1; }

// For each window around a foreground pixel: bit 0 says whether the pixel
// may go, bits 1 to 4 count the background pixels in the window.
constexpr unsigned may_go = 1;
unsigned background_around(unsigned entry) { return entry >> 1; }

std::array<std::uint8_t, 512> window_table() {
  std::array<std::uint8_t, 512> table{};
  for (int window = 0; window < 512; ++window) {
    int code = 0;
    int background = 0;
    for (int j = 0; j < 8; ++j) {
      const int set = (window >> window_bit(neighbour_row[j], neighbour_col[j])) & 1;
      code |= set << j;
      background += 1 - set;
    }
    table[window] = static_cast<std::uint8_t>((background << 1) | (deletable(code) ? may_go : 0));
  }
  return table;
}

int popcount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Bit i of the result is set where column[i] is not 0, for i < n <= 64.
uint64_t foreground_bits(const int* column, int n) {
  uint64_t word = 0;
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i* p = reinterpret_cast<const __m128i*>(column + i);
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(p), zero);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(p + 1), zero);
    const __m128i c = _mm_cmpeq_epi32(_mm_loadu_si128(p + 2), zero);
    const __m128i d = _mm_cmpeq_epi32(_mm_loadu_si128(p + 3), zero);
    // Saturating packs keep 0 and -1, one byte per pixel, in order.
    const unsigned background = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d))));
    word |= static_cast<uint64_t>(~background & 0xFFFFu) << i;
  }
#endif
  for (; i < n; ++i) word |= static_cast<uint64_t>(column[i] != 0) << i;
  return word;
}

// to[i] = bit i of word, for i < n <= 64.
void write_bits(uint64_t word, int* to, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i lanes = _mm_set_epi32(8, 4, 2, 1);
  const __m128i one = _mm_set1_epi32(1);
  for (; i + 4 <= n; i += 4) {
    const __m128i nibble = _mm_set1_epi32(static_cast<int>((word >> i) & 15));
    const __m128i set = _mm_cmpeq_epi32(_mm_and_si128(nibble, lanes), lanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_and_si128(set, one));
  }
#endif
  for (; i < n; ++i) to[i] = static_cast<int>((word >> i) & 1);
}

// The foreground as bits, column by column, with background all round:
// bit r of a column's run of words is row r, every run has at least one
// spare bit above its last row, a column of zeros lies on either side of
// the image, and one zero word before and after the whole. So every pixel
// reads its 3 x 3 window without a bounds test, and positions outside the
// image are background. A position is the index of a pixel's bit.
template <typename Position>
class ColumnBits {
 public:
  ColumnBits(const int* pixels, int nrow, int ncol)
      : nrow_(nrow), ncol_(ncol), words_per_column_((static_cast<std::size_t>(nrow) + 64) / 64),
        words_((static_cast<std::size_t>(ncol) + 2) * words_per_column_ + 2, 0) {
    for (int c = 0; c < ncol; ++c) {
      const int* column = pixels + static_cast<R_xlen_t>(c) * nrow;
      uint64_t* to = words_.data() + first_word(c);
      for (int r = 0; r < nrow; r += 64) {
        const uint64_t word = foreground_bits(column + r, std::min(64, nrow - r));
        to[r / 64] = word;
        count_ += popcount(word);
      }
    }
  }

  R_xlen_t count() const { return count_; }

  // The window of the pixel at position p (window_bit() order).
  unsigned window(Position p) const {
    const Position q = p - 1;
    const std::size_t i = static_cast<std::size_t>(q >> 6);
    const int shift = static_cast<int>(q & 63);
    const uint64_t* w = words_.data();
    // The three rows may reach into the next word: (w[j + 1] << 1) << (63 -
    // shift) is w[j + 1] << (64 - shift), and 0 where shift is 0.
    const auto rows = [&](std::size_t j) {
      return static_cast<unsigned>(((w[j] >> shift) | ((w[j + 1] << 1) << (63 - shift))) & 7);
    };
    return rows(i - words_per_column_) | rows(i) << 3 | rows(i + words_per_column_) << 6;
  }

  void clear(Position p) { words_[p >> 6] &= ~(uint64_t{1} << (p & 63)); }

  // Calls f(k, p) for each foreground pixel in storage order, k its offset
  // in the matrix and p its position.
  template <typename F>
  void for_each_foreground(F f) const {
    for (int c = 0; c < ncol_; ++c) {
      const std::size_t first = first_word(c);
      const R_xlen_t column = static_cast<R_xlen_t>(c) * nrow_;
      for (std::size_t b = 0; b < words_per_column_; ++b) {
        uint64_t word = words_[first + b];
        while (word != 0) {
          const int bit = __builtin_ctzll(word);
          word &= word - 1;
          const R_xlen_t r = static_cast<R_xlen_t>(b) * 64 + bit;
          f(column + r, static_cast<Position>((first + b) * 64 + bit));
        }
      }
    }
  }

  // Calls f(p, background) for each foreground pixel in storage order, p
  // its position and background the number of background pixels among its
  // eight neighbours, counted for a whole word of rows at once.
  template <typename F>
  void for_each_foreground_counted(F f) const {
    const uint64_t* w = words_.data();
    const std::size_t n = words_per_column_;
    // The neighbours above and below each bit of w[j]; the word before a
    // column's first holds background in its top bit, as does every
    // column's last word (the spare bit).
    const auto above = [w](std::size_t j) { return (w[j] << 1) | (w[j - 1] >> 63); };
    const auto below = [w](std::size_t j) { return (w[j] >> 1) | (w[j + 1] << 63); };
    for (int c = 0; c < ncol_; ++c) {
      const std::size_t first = first_word(c);
      for (std::size_t j = first; j < first + n; ++j) {
        uint64_t word = w[j];
        if (word == 0) continue;
        // Bit planes of the count of background neighbours, added up as
        // three full adders and a half adder of the eight planes.
        const uint64_t x0 = ~above(j), x1 = ~below(j), x2 = ~w[j - n], x3 = ~above(j - n);
        const uint64_t x4 = ~below(j - n), x5 = ~w[j + n], x6 = ~above(j + n), x7 = ~below(j + n);
        const uint64_t s1 = x0 ^ x1 ^ x2, c1 = (x0 & x1) | (x2 & (x0 ^ x1));
        const uint64_t s2 = x3 ^ x4 ^ x5, c2 = (x3 & x4) | (x5 & (x3 ^ x4));
        const uint64_t s3 = x6 ^ x7, c3 = x6 & x7;
        const uint64_t ones = s1 ^ s2 ^ s3, c4 = (s1 & s2) | (s3 & (s1 ^ s2));
        const uint64_t t = c1 ^ c2 ^ c3, c5 = (c1 & c2) | (c3 & (c1 ^ c2));
        const uint64_t twos = t ^ c4, c6 = t & c4;
        const uint64_t fours = c5 ^ c6, eights = c5 & c6;
        while (word != 0) {
          const int bit = __builtin_ctzll(word);
          word &= word - 1;
          const unsigned background = static_cast<unsigned>(
              ((ones >> bit) & 1) | ((twos >> bit) & 1) << 1 | ((fours >> bit) & 1) << 2 |
              ((eights >> bit) & 1) << 3);
          f(static_cast<Position>(j * 64 + bit), background);
        }
      }
    }
  }

  // The result goes past the cache: R reads it only after the call.
  void write(int* to) const {
    std::vector<int> column(static_cast<std::size_t>(nrow_));
    for (int c = 0; c < ncol_; ++c) {
      const uint64_t* from = words_.data() + first_word(c);
      for (int r = 0; r < nrow_; r += 64) write_bits(from[r / 64], column.data() + r, std::min(64, nrow_ - r));
      vasko::stream_ints(to + static_cast<R_xlen_t>(c) * nrow_, column.data(), column.size());
    }
    vasko::streamed_stores_done();
  }

 private:
  std::size_t first_word(int c) const {
    return 1 + (static_cast<std::size_t>(c) + 1) * words_per_column_;
  }

  int nrow_;
  int ncol_;
  std::size_t words_per_column_;
  std::vector<uint64_t> words_;
  R_xlen_t count_ = 0;
};

// The rank of a squared distance among the distinct values that occur:
// through a bitmap of the values present and the count before each of its
// words where that bitmap is small, by search in the sorted values
// otherwise (a long strip whose distances run far beyond its pixel count).
template <typename Key>
class DistanceRanks {
 public:
  // keys[i] / 9 are the squared distances.
  DistanceRanks(const Key* keys, std::size_t n, Key largest) {
    const std::size_t words = static_cast<std::size_t>(largest / 64) + 1;
    by_bitmap_ = words <= n * sizeof(Key) / 8 + 512;
    if (by_bitmap_) {
      present_.assign(words, 0);
      // Runs of equal values are common: one store per run.
      Key last = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Key value = keys[i] / 9;
        if (value == last && i != 0) continue;
        last = value;
        present_[value >> 6] |= uint64_t{1} << (value & 63);
      }
      before_.resize(words);
      Key seen = 0;
      for (std::size_t w = 0; w < words; ++w) {
        before_[w] = seen;
        seen += static_cast<Key>(popcount(present_[w]));
      }
      size_ = seen;
    } else {
      distinct_.resize(n);
      for (std::size_t i = 0; i < n; ++i) distinct_[i] = keys[i] / 9;
      std::sort(distinct_.begin(), distinct_.end());
      distinct_.erase(std::unique(distinct_.begin(), distinct_.end()), distinct_.end());
      size_ = distinct_.size();
    }
  }

  std::size_t size() const { return size_; }

  // The distinct values in increasing order.
  std::vector<Key> values() const {
    if (!by_bitmap_) return distinct_;
    std::vector<Key> values;
    values.reserve(size_);
    for (std::size_t w = 0; w < present_.size(); ++w) {
      for (uint64_t bits = present_[w]; bits != 0; bits &= bits - 1) {
        values.push_back(static_cast<Key>(w * 64 + __builtin_ctzll(bits)));
      }
    }
    return values;
  }

  Key rank(Key value) const {
    if (!by_bitmap_) {
      return static_cast<Key>(std::lower_bound(distinct_.begin(), distinct_.end(), value) -
                              distinct_.begin());
    }
    const std::size_t w = static_cast<std::size_t>(value >> 6);
    const uint64_t below = (uint64_t{1} << (value & 63)) - 1;
    return before_[w] + static_cast<Key>(popcount(present_[w] & below));
  }

 private:
  bool by_bitmap_;
  std::size_t size_;
  std::vector<uint64_t> present_;
  std::vector<Key> before_;
  std::vector<Key> distinct_;
};

// Square roots of whole numbers, the same correctly rounded values as
// std::sqrt: a table for the small ones, which are most of any image's
// distances, and the last large one kept, since large distances come in
// long runs down the columns of large shapes.
class WholeRoots {
 public:
  WholeRoots() {
    for (std::size_t v = 0; v < small_.size(); ++v) small_[v] = std::sqrt(static_cast<double>(v));
  }
  static constexpr std::size_t small = 1024;
  template <typename Whole>
  double operator()(Whole v) {
    if (v < small_.size()) return small_[static_cast<std::size_t>(v)];
    const double whole = static_cast<double>(v);
    if (whole != last_) {
      last_ = whole;
      last_root_ = std::sqrt(whole);
    }
    return last_root_;
  }

 private:
  std::array<double, small> small_;
  double last_ = 0.0;
  double last_root_ = 0.0;
};

// Scratch of n elements that the caller writes before reading, advised to
// use huge pages (it is as large as the foreground).
template <typename T>
std::unique_ptr<T[]> scratch(std::size_t n) {
  std::unique_ptr<T[]> block(new T[n]);
  vasko::advise_huge_pages(block.get(), n * sizeof(T));
  return block;
}

// Orders the foreground by (squared distance, background count, offset) and
// thins it in that order: a counting sort on squared distance * 9 +
// background count, or on rank * 9 + background count where the distances
// are too spread out for a histogram over them. `map` holds the squared
// distances on entry; where the image has background, the foreground's
// become distances (the background's 0 stays). Without background every
// key distance is 0 and the map stays +Inf.
// Keys below this many get a histogram of their own, for n foreground pixels.
inline std::size_t few_keys(std::size_t n) { return std::max<std::size_t>(std::size_t(1) << 16, n / 4); }

template <typename Position, typename Key>
void thin_in_order(ColumnBits<Position>& pixels, double* map, bool has_background, int* skeleton) {
  static const std::array<std::uint8_t, 512> table = window_table();
  WholeRoots root;
  const std::size_t n = static_cast<std::size_t>(pixels.count());
  if (n == 0) return;
  // keys[i] belongs to the i-th foreground pixel in storage order: squared
  // distance * 9 + background count. The distances come first, in a loop
  // short enough to keep many reads of the map in flight, then the counts.
  std::unique_ptr<Key[]> keys = scratch<Key>(n);
  const std::size_t few = few_keys(n);
  Key largest = 0;
  std::size_t i = 0;
  pixels.for_each_foreground([&](R_xlen_t k, Position) {
    const Key squared = has_background ? static_cast<Key>(map[k]) : 0;
    keys[i++] = squared * 9;
    largest = std::max(largest, squared);
    // Should distances be ranked, the large ones take their roots by rank.
    if (has_background && (squared < WholeRoots::small || 9 * largest + 8 < few)) {
      map[k] = root(squared);
    }
  });
  // A histogram over the keys where they are few; start[key + 1] counts the
  // key, then start[key] is where its run begins.
  const bool by_distance = 9 * largest + 8 < few;
  std::vector<Key> start;
  if (by_distance) start.assign(9 * (static_cast<std::size_t>(largest) + 1) + 1, 0);
  i = 0;
  pixels.for_each_foreground_counted([&](Position, unsigned background) {
    const Key key = keys[i] + background;
    keys[i++] = key;
    if (by_distance) ++start[key + 1];
  });
  if (!by_distance) {
    const DistanceRanks<Key> ranks(keys.get(), n, largest);
    std::vector<double> roots;
    for (const Key value : ranks.values()) roots.push_back(std::sqrt(static_cast<double>(value)));
    start.assign(9 * ranks.size() + 1, 0);
    Key last_squared = 0;
    Key last_rank = ranks.rank(0);
    i = 0;
    pixels.for_each_foreground([&](R_xlen_t k, Position) {
      const Key squared = keys[i] / 9;
      if (squared != last_squared) {
        last_squared = squared;
        last_rank = ranks.rank(squared);
      }
      if (squared >= WholeRoots::small) map[k] = roots[last_rank];
      keys[i] = last_rank * 9 + keys[i] % 9;
      ++start[keys[i] + 1];
      ++i;
    });
  }
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  // The visiting order lives in the skeleton's memory where it fits there:
  // the skeleton is written only after the thinning, and its pages are then
  // touched once, not once for the order and once for the result.
  std::unique_ptr<Position[]> own_order;
  Position* order = reinterpret_cast<Position*>(skeleton);
  if (sizeof(Position) > sizeof(int)) {
    own_order = scratch<Position>(n);
    order = own_order.get();
  }
  i = 0;
  pixels.for_each_foreground([&](R_xlen_t, Position p) { order[start[keys[i++]]++] = p; });
  keys.reset();

  for (std::size_t j = 0; j < n; ++j) {
    const Position p = order[j];
    if (table[pixels.window(p)] & may_go) pixels.clear(p);
  }
}

template <typename Position, typename Key>
void connected_axis(const ImageMatrix& image, double* map, int* skeleton) {
  ColumnBits<Position> pixels(image.begin(), image.nrow(), image.ncol());
  const bool has_background = pixels.count() < Rf_xlength(image);
  thin_in_order<Position, Key>(pixels, map, has_background, skeleton);
  pixels.write(skeleton);
}

Rcpp::List connected_medial_axis(const ImageMatrix& image, vasko::PixelSpacing spacing) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  DistanceMatrix distance = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  vasko::EuclideanOutputs outputs;
  outputs.distance = distance.begin();
  outputs.squared = true;
  vasko::exact_euclidean_transform(image, vasko::PixelSpacing{}, outputs);

  ImageMatrix skeleton = vasko::fresh_matrix<INTSXP>(nrow, ncol);
  // 32-bit positions where the bits stay below 2^32, and 32-bit keys where
  // every squared distance times 16 does too (the keys are 9 times).
  constexpr double below_32_bits = 4294967295.0;
  const double bits = (static_cast<double>(ncol) + 2) * (static_cast<double>(nrow) + 64) + 128;
  const double farthest =
      (std::pow(static_cast<double>(nrow), 2) + std::pow(static_cast<double>(ncol), 2)) *
      16;
  double* map = distance.begin();
  if (bits < below_32_bits && farthest < below_32_bits) {
    connected_axis<std::uint32_t, std::uint32_t>(image, map, skeleton.begin());
  } else if (bits < below_32_bits) {
    connected_axis<std::uint32_t, std::uint64_t>(image, map, skeleton.begin());
  } else {
    connected_axis<std::uint64_t, std::uint64_t>(image, map, skeleton.begin());
  }
  // Pixels go in order of their distance in pixels; the distance returned
  // is in the units of the spacing, written over the map in place.
  if (!spacing.unit()) {
    vasko::EuclideanOutputs in_units;
    in_units.distance = map;
    vasko::exact_euclidean_transform(image, spacing, in_units);
  }
  return Rcpp::List::create(Rcpp::Named("skeleton") = skeleton,
                            Rcpp::Named("distance") = distance);
}

}  // namespace

Rcpp::List connected_medial_axis_cpp(ImageMatrix image) {
  return connected_medial_axis(image, vasko::PixelSpacing());
}

Rcpp::List connected_medial_axis_with_spacing_cpp(ImageMatrix image,
                                                  Rcpp::NumericVector spacing) {
  return connected_medial_axis(image, vasko::checked_spacing(spacing));
}
