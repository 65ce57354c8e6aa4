// Local thickness: at a foreground pixel p, twice the largest d(c) over the
// foreground pixels c with |p - c| < d(c), d being the exact Euclidean
// distance to the nearest background pixel; 0 on the background. That is
// the diameter of the largest disc inside the shape that covers p, the
// measure of
//   Hildebrand, T. and Ruegsegger, P. (1997). A new method for the
//   model-independent assessment of thickness in three-dimensional images.
//   Journal of Microscopy 185(1), 67-75.
// computed exactly on the pixel grid.
//
// Discs are painted from the largest down and each pixel keeps the first
// disc that reaches it, so every pixel is written once; a bit map of the
// unpainted pixels makes a disc's column spans cost little more than the
// pixels they paint.
// A centre whose disc (as a set of pixels) lies inside a neighbour's
// larger disc paints nothing new and is dropped first; on shapes that
// leaves few more centres than the ridge of the distance map.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "binding/routines.h"
#include "distance/euclidean_distance.h"
#include "image/fresh_matrix.h"

namespace {

struct Centre {
  double squared;  // d(c)^2
  R_xlen_t k;      // offset in the image
};

// The pixels of a disc are the offsets (dr, dc) with (row * dr)^2 +
// (col * dc)^2 < d^2, each term and the sum in doubles, exactly as the
// painting tests them. A disc drawn from a neighbour one row away (or one
// column, or one diagonal step) contains it when every one of those pixels
// is inside the neighbour's disc, that is when the neighbour's squared
// radius exceeds the largest squared distance from the neighbour to a
// pixel of the disc: `row_step`, `col_step` and `diagonal_step` below. The
// disc is symmetric under reflections of rows and of columns, so one value
// serves each kind of step.
struct FarthestPixel {
  double row_step = 0;
  double col_step = 0;
  double diagonal_step = 0;
};

class DiscGeometry {
 public:
  explicit DiscGeometry(vasko::PixelSpacing spacing) : spacing_(spacing) {}

  double across(double dr) const { return (spacing_.row * dr) * (spacing_.row * dr); }
  double along(double dc) const { return (spacing_.col * dc) * (spacing_.col * dc); }
  bool inside(int dr, int dc, double squared) const { return across(dr) + along(dc) < squared; }

  // The largest dr >= 0 with (dr, dc) inside, or -1.
  int half_height(int dc, double squared, int start) const {
    int h = start;
    while (h >= 0 && !inside(h, dc, squared)) --h;
    return h;
  }
  int reach(double squared) const {
    return half_height_cols(0, squared, static_cast<int>(std::sqrt(squared) / spacing_.col) + 1);
  }
  int half_height_start(double squared) const {
    return static_cast<int>(std::sqrt(squared) / spacing_.row) + 1;
  }

  const FarthestPixel& farthest(double squared) {
    if (squared == last_squared_) return *last_;
    auto found = memo_.find(squared);
    if (found == memo_.end()) found = memo_.emplace(squared, compute(squared)).first;
    last_squared_ = squared;
    last_ = &found->second;
    return *last_;
  }

 private:
  int half_height_cols(int dr, double squared, int start) const {
    int w = start;
    while (w >= 0 && !inside(dr, w, squared)) --w;
    return w;
  }

  FarthestPixel compute(double squared) const {
    FarthestPixel far;
    const int width = reach(squared);
    // Lowest pixel of each column of the disc, seen from one row up, and
    // from one row up and one column across.
    int h = half_height_start(squared);
    for (int dc = 0; dc <= width; ++dc) {
      h = half_height(dc, squared, h);
      far.row_step = std::max(far.row_step, across(h + 1) + along(dc));
      far.diagonal_step = std::max(far.diagonal_step, across(h + 1) + along(dc + 1));
    }
    const int height = half_height_start(squared);
    int w = width;
    for (int dr = 0; dr <= height; ++dr) {
      w = half_height_cols(dr, squared, w);
      if (w < 0) break;
      far.col_step = std::max(far.col_step, across(dr) + along(w + 1));
    }
    return far;
  }

  vasko::PixelSpacing spacing_;
  std::unordered_map<double, FarthestPixel> memo_;
  double last_squared_ = -1;
  const FarthestPixel* last_ = nullptr;
};

int lowest_bit(std::uint64_t word) {
#if defined(__GNUC__)
  return __builtin_ctzll(word);
#else
  int bit = 0;
  while (!(word & 1)) {
    word >>= 1;
    ++bit;
  }
  return bit;
#endif
}

// Paints the unpainted pixels among offsets first..last (a piece of one
// column) and marks them painted. One bit per pixel keeps the whole map of
// a 2048 x 2048 image within 512 KB, so the spans of discs that are
// already painted cost a cached read or two.
void paint_span(std::uint64_t* unpainted, R_xlen_t first, R_xlen_t last, double value,
                double* out) {
  const R_xlen_t first_word = first >> 6;
  const R_xlen_t last_word = last >> 6;
  for (R_xlen_t w = first_word; w <= last_word; ++w) {
    std::uint64_t hit = unpainted[w];
    if (w == first_word) hit &= ~std::uint64_t(0) << (first & 63);
    if (w == last_word) hit &= ~std::uint64_t(0) >> (63 - (last & 63));
    if (hit == 0) continue;
    unpainted[w] &= ~hit;
    const R_xlen_t base = w << 6;
    while (hit != 0) {
      out[base + lowest_bit(hit)] = value;
      hit &= hit - 1;
    }
  }
}

}  // namespace

DistanceMatrix local_thickness_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  const vasko::PixelSpacing pixel = vasko::checked_spacing(spacing);
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  const R_xlen_t size = Rf_xlength(image);
  // The result holds the squared distances until the centres are listed.
  DistanceMatrix result = vasko::fresh_matrix<REALSXP>(nrow, ncol);
  double* g = result.begin();
  vasko::EuclideanOutputs outputs;
  outputs.distance = g;
  outputs.squared = true;
  vasko::exact_euclidean_transform(image, pixel, outputs);
  const int* pixels = image.begin();
  const R_xlen_t n = nrow;

  // Without background every disc is unbounded.
  if (size > 0 && std::isinf(g[0])) {
    for (R_xlen_t k = 0; k < size; ++k) g[k] = std::numeric_limits<double>::infinity();
    return result;
  }

  DiscGeometry disc(pixel);
  std::vector<Centre> centres;
  const auto larger = [&](int r, int c, double than) {
    return r >= 0 && r < nrow && c >= 0 && c < ncol && g[c * n + r] > than;
  };
  for (int c = 0; c < ncol; ++c) {
    for (int r = 0; r < nrow; ++r) {
      const R_xlen_t k = c * n + r;
      if (pixels[k] == 0) continue;
      const FarthestPixel& far = disc.farthest(g[k]);
      const bool covered =
          larger(r - 1, c, far.row_step) || larger(r + 1, c, far.row_step) ||
          larger(r, c - 1, far.col_step) || larger(r, c + 1, far.col_step) ||
          larger(r - 1, c - 1, far.diagonal_step) || larger(r - 1, c + 1, far.diagonal_step) ||
          larger(r + 1, c - 1, far.diagonal_step) || larger(r + 1, c + 1, far.diagonal_step);
      if (!covered) centres.push_back(Centre{g[k], k});
    }
  }
  std::sort(centres.begin(), centres.end(), [](const Centre& a, const Centre& b) {
    return a.squared > b.squared || (a.squared == b.squared && a.k < b.k);
  });

  // Background is 0; every foreground pixel lies in its own disc or in a
  // disc that contains it, so painting reaches all of them.
  std::vector<std::uint64_t> unpainted((size + 63) / 64, 0);
  for (R_xlen_t k = 0; k < size; ++k) {
    if (pixels[k] == 0) {
      g[k] = 0.0;
    } else {
      unpainted[k >> 6] |= std::uint64_t(1) << (k & 63);
    }
  }
  for (const Centre& centre : centres) {
    const int rc = static_cast<int>(centre.k % n);
    const int cc = static_cast<int>(centre.k / n);
    const double thickness = 2.0 * std::sqrt(centre.squared);
    const int reach = disc.reach(centre.squared);
    int half = disc.half_height_start(centre.squared);
    // Column spans shrink monotonically away from the centre column.
    for (int dc = 0; dc <= reach; ++dc) {
      half = disc.half_height(dc, centre.squared, half);
      if (half < 0) break;
      for (int side = dc == 0 ? 1 : -1; side <= 1; side += 2) {
        const int c = cc + side * dc;
        if (c < 0 || c >= ncol) continue;
        const R_xlen_t top = c * n + std::max(rc - half, 0);
        const R_xlen_t bottom = c * n + std::min(rc + half, nrow - 1);
        paint_span(unpainted.data(), top, bottom, thickness, g);
      }
    }
  }
  return result;
}
