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
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "binding/routines.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

namespace {

// Bit j of a neighbourhood code is the neighbour P(j + 2): P2 north, then
// clockwise (image_matrix.h); even bits are the four axial neighbours.
constexpr int neighbour_row[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int neighbour_col[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Deletable: Yokoi's 8-connectivity number is 1 (removing the pixel changes
// neither the 8-connected pieces nor the 4-connected holes) and at least two
// neighbours are foreground (not an end point). With y = 1 - x, the number
// is the sum over axial k of y[k] - y[k] y[k + 1] y[k + 2].
std::array<bool, 256> deletable_table() {
  std::array<bool, 256> table{};
  for (int code = 0; code < 256; ++code) {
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
    table[code] = connectivity == 1 && neighbours >= 2;
  }
  return table;
}

// The foreground as bytes with a frame of background one pixel wide, so
// that every pixel of the image has its eight neighbours in the array
// (positions outside the image are background) and the thinning touches a
// quarter of the memory of an int matrix.
class FramedImage {
 public:
  FramedImage(const int* pixels, int nrow, int ncol)
      : nrow_(nrow), stride_(static_cast<R_xlen_t>(nrow) + 2),
        bytes_(static_cast<std::size_t>(stride_) * (static_cast<std::size_t>(ncol) + 2), 0) {
    for (int c = 0; c < ncol; ++c) {
      const int* column = pixels + static_cast<R_xlen_t>(c) * nrow;
      unsigned char* to = at(0, c);
      for (int r = 0; r < nrow; ++r) to[r] = column[r] != 0;
    }
    for (int j = 0; j < 8; ++j) offset_[j] = neighbour_col[j] * stride_ + neighbour_row[j];
  }

  unsigned char* at(int r, int c) { return bytes_.data() + (c + 1) * stride_ + r + 1; }
  unsigned char* at_offset(R_xlen_t k) {
    return at(static_cast<int>(k % nrow_), static_cast<int>(k / nrow_));
  }

  // Bit j is set where neighbour j is foreground.
  int code(const unsigned char* pixel) const {
    int code = 0;
    for (int j = 0; j < 8; ++j) code |= pixel[offset_[j]] << j;
    return code;
  }

 private:
  int nrow_;
  R_xlen_t stride_;
  std::vector<unsigned char> bytes_;
  R_xlen_t offset_[8];
};

// Visiting order of the foreground: by squared distance, then by the number
// of background pixels around the pixel in the input (0 ... 8), then by
// offset. A counting sort does it in one pass where the keys are few; for
// larger distances the counting sort runs on ranges of distances and each
// range is then sorted on its own.
template <typename Offset>
std::vector<Offset> visiting_order(const double* squared, const int* corner,
                                   R_xlen_t size, bool has_background) {
  const auto distance_key = [&](R_xlen_t k) -> double {
    return has_background ? squared[k] : 0.0;
  };
  R_xlen_t count = 0;
  double largest = 0.0;
  for (R_xlen_t k = 0; k < size; ++k) {
    if (corner[k] == 0) continue;
    ++count;
    largest = std::max(largest, distance_key(k));
  }
  // Keys are whole squared distances times 9 plus the corner count, when
  // that keeps the histogram within one byte per pixel.
  const double key_limit = std::max<double>(1024.0, static_cast<double>(size) / 8.0);
  const bool exact = (largest + 1.0) * 9.0 <= key_limit;
  const double width = exact ? 1.0 : std::ceil((largest + 1.0) / key_limit);
  const auto bucket = [&](R_xlen_t k) -> std::size_t {
    if (exact) return static_cast<std::size_t>(distance_key(k)) * 9 + (corner[k] - 1);
    return static_cast<std::size_t>(distance_key(k) / width);
  };
  const std::size_t n_buckets =
      exact ? static_cast<std::size_t>(largest + 1.0) * 9
            : static_cast<std::size_t>(largest / width) + 1;
  // end[b] first counts bucket b - 1, then holds where bucket b starts, and
  // after the placement where it ends.
  std::vector<R_xlen_t> end(n_buckets + 1, 0);
  for (R_xlen_t k = 0; k < size; ++k) {
    if (corner[k] != 0) ++end[bucket(k) + 1];
  }
  for (std::size_t b = 0; b < n_buckets; ++b) end[b + 1] += end[b];
  // A range holds `width` whole squared distances, so where that is small
  // the key within the range, (distance - first of the range) * 9 + corner,
  // is noted while placing, in storage order, and a stable sort on it
  // gives the same order as the comparison below: each range is in
  // increasing offset order already.
  const std::size_t range_keys = exact ? 0 : static_cast<std::size_t>(width) * 9;
  const bool by_range_key = !exact && range_keys <= 4096;
  std::vector<Offset> order(count);
  std::vector<std::uint16_t> range_key(by_range_key ? count : 0);
  for (R_xlen_t k = 0; k < size; ++k) {
    if (corner[k] == 0) continue;
    const std::size_t b = bucket(k);
    const R_xlen_t at = end[b]++;
    order[at] = static_cast<Offset>(k);
    if (by_range_key) {
      const double lowest = static_cast<double>(b) * width;
      range_key[at] = static_cast<std::uint16_t>(
          static_cast<std::size_t>(distance_key(k) - lowest) * 9 + (corner[k] - 1));
    }
  }
  if (by_range_key) {
    std::vector<R_xlen_t> starts(range_keys + 1);
    std::vector<Offset> sorted;
    for (std::size_t b = 0; b < n_buckets; ++b) {
      const R_xlen_t first = b == 0 ? 0 : end[b - 1];
      const R_xlen_t last = end[b];
      if (last - first < 32) {
        // Insertion sort, stable: equal keys keep their offset order.
        for (R_xlen_t i = first + 1; i < last; ++i) {
          const Offset k = order[i];
          const std::uint16_t key = range_key[i];
          R_xlen_t j = i;
          for (; j > first && range_key[j - 1] > key; --j) {
            order[j] = order[j - 1];
            range_key[j] = range_key[j - 1];
          }
          order[j] = k;
          range_key[j] = key;
        }
        continue;
      }
      std::fill(starts.begin(), starts.end(), 0);
      for (R_xlen_t i = first; i < last; ++i) ++starts[range_key[i] + 1];
      for (std::size_t j = 0; j < range_keys; ++j) starts[j + 1] += starts[j];
      sorted.resize(static_cast<std::size_t>(last - first));
      for (R_xlen_t i = first; i < last; ++i) sorted[starts[range_key[i]]++] = order[i];
      std::copy(sorted.begin(), sorted.end(), order.begin() + first);
    }
  } else if (!exact) {
    const auto before = [&](Offset a, Offset b) {
      const double da = distance_key(a);
      const double db = distance_key(b);
      if (da != db) return da < db;
      if (corner[a] != corner[b]) return corner[a] < corner[b];
      return a < b;
    };
    for (std::size_t b = 0; b < n_buckets; ++b) {
      const R_xlen_t first = b == 0 ? 0 : end[b - 1];
      std::sort(order.begin() + first, order.begin() + end[b], before);
    }
  }
  return order;
}

template <typename Offset>
void thin_in_order(FramedImage& framed, const int* corner, const double* squared, R_xlen_t size,
                   bool has_background) {
  static const std::array<bool, 256> deletable = deletable_table();
  const std::vector<Offset> order =
      visiting_order<Offset>(squared, corner, size, has_background);
  for (const Offset k : order) {
    unsigned char* pixel = framed.at_offset(k);
    if (deletable[framed.code(pixel)]) *pixel = 0;
  }
}

}  // namespace

Rcpp::List connected_medial_axis_cpp(ImageMatrix image) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  const R_xlen_t size = Rf_xlength(image);
  DistanceMatrix squared = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  vasko::EuclideanOutputs outputs;
  outputs.distance = squared.begin();
  outputs.squared = true;
  vasko::exact_euclidean_transform(image, vasko::PixelSpacing{}, outputs);

  // Until the thinning starts, a foreground pixel holds 1 + the number of
  // background pixels around it in the input (the outside counts), the
  // secondary key of the visiting order; every non-zero value is foreground
  // to the neighbourhood test.
  ImageMatrix skeleton = vasko::marker_matrix(nrow, ncol);
  const int* input = image.begin();
  int* marks = skeleton.begin();
  FramedImage framed(input, nrow, ncol);
  bool has_background = false;
  for (int c = 0; c < ncol; ++c) {
    for (int r = 0; r < nrow; ++r) {
      const R_xlen_t k = static_cast<R_xlen_t>(c) * nrow + r;
      if (input[k] == 0) {
        has_background = true;
        continue;
      }
      const int code = framed.code(framed.at(r, c));
      int around = 0;
      for (int j = 0; j < 8; ++j) around += (code >> j) & 1;
      marks[k] = 1 + (8 - around);
    }
  }
  if (size < static_cast<R_xlen_t>(UINT32_MAX)) {
    thin_in_order<std::uint32_t>(framed, marks, squared.begin(), size, has_background);
  } else {
    thin_in_order<R_xlen_t>(framed, marks, squared.begin(), size, has_background);
  }
  for (int c = 0; c < ncol; ++c) {
    const unsigned char* kept = framed.at(0, c);
    int* to = marks + static_cast<R_xlen_t>(c) * nrow;
    for (int r = 0; r < nrow; ++r) to[r] = kept[r];
  }

  // The squared map becomes the distance map in place: one matrix fewer.
  double* distance = squared.begin();
  for (R_xlen_t k = 0; k < size; ++k) distance[k] = std::sqrt(distance[k]);
  return Rcpp::List::create(Rcpp::Named("skeleton") = skeleton,
                            Rcpp::Named("distance") = squared);
}
