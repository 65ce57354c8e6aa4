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
// disc that reaches it, so every pixel is written once; a map of the
// unpainted pixels (local_thickness_unpainted.h) makes a disc's column
// spans cost little more than the pixels they paint, and painting stops
// once every pixel is painted: on a large disc the first centre paints it
// all. A centre whose disc (as a set of pixels) lies inside a neighbour's
// larger disc paints nothing new and is dropped first.
//
// With unit spacing most centres off the distance ridge are dropped before
// that, each in a few lookups: their disc lies inside the larger disc of a
// pixel a few steps further along their ray (local_thickness_2d_ray.h).
//
// On large shapes (an ellipse, a disc with specks touching it) most of the
// centres left still paint nothing: their disc is covered by the larger
// discs around them, not by one neighbour's. Two exact tests find them
// without walking their columns: after the largest discs, the distance
// from every pixel to the nearest pixel they left unpainted (a centre
// whose disc reaches none is not listed), and while painting, counts of
// the unpainted pixels per box (local_thickness_boxes.h), which show most
// discs empty from a few boxes along their edge.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "binding/routines.h"
#include "cleanup/run_forest.h"
#include "distance/euclidean_distance.h"
#include "distance/local_thickness_2d_ray.h"
#include "distance/local_thickness_boxes.h"
#include "distance/local_thickness_unpainted.h"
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
  // With `quick`, a disc 64 columns across or more is tested against its
  // neighbours one row or one column away only, each in the few columns
  // (rows) near its far end where the farthest pixel can be: weaker, never
  // wrong, and not a walk along the whole disc for every radius.
  DiscGeometry(vasko::PixelSpacing spacing, bool quick) : spacing_(spacing), quick_(quick) {}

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
    if (squared == last_squared_) return values_[last_];
    // Open addressing on the bits of the squared radius.
    std::uint64_t bits;
    std::memcpy(&bits, &squared, sizeof bits);
    if (slots_.empty()) slots_.assign(1024, Slot{0, -1});
    std::size_t mask = slots_.size() - 1;
    std::size_t i = mix(bits) & mask;
    while (slots_[i].index >= 0 && slots_[i].bits != bits) i = (i + 1) & mask;
    if (slots_[i].index < 0) {
      slots_[i] = Slot{bits, static_cast<int>(values_.size())};
      values_.push_back(compute(squared));
      last_ = slots_[i].index;
      if (2 * values_.size() > slots_.size()) grow();
    } else {
      last_ = slots_[i].index;
    }
    last_squared_ = squared;
    return values_[last_];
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
    if (quick_ && width >= 64) return compute_quickly(squared, width);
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

  // From one row up, a pixel (h', dc') of the disc lies at
  // across(h' + 1) + along(dc') < squared + row^2 (2 h' + 1), since
  // across(h') + along(dc') < squared; columns beyond dc have h' <= h(dc),
  // so once squared + row^2 (2 h(dc) + 1), with room for rounding, is below
  // the largest value seen, no further column can exceed it. The same
  // along the rows for a step across the columns. No diagonal step holds
  // such a disc (+Inf).
  FarthestPixel compute_quickly(double squared, int width) const {
    FarthestPixel far;
    const double row2 = spacing_.row * spacing_.row;
    const double col2 = spacing_.col * spacing_.col;
    const double room = 1 + 1e-9;
    int h = half_height_start(squared);
    for (int dc = 0; dc <= width; ++dc) {
      h = half_height(dc, squared, h);
      far.row_step = std::max(far.row_step, across(h + 1) + along(dc));
      if ((squared + row2 * (2.0 * h + 1)) * room < far.row_step) break;
    }
    const int height = half_height_start(squared);
    int w = width;
    for (int dr = 0; dr <= height; ++dr) {
      w = half_height_cols(dr, squared, w);
      if (w < 0) break;
      far.col_step = std::max(far.col_step, across(dr) + along(w + 1));
      if ((squared + col2 * (2.0 * w + 1)) * room < far.col_step) break;
    }
    far.diagonal_step = std::numeric_limits<double>::infinity();
    return far;
  }

  struct Slot {
    std::uint64_t bits;
    int index;
  };
  static std::size_t mix(std::uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    return static_cast<std::size_t>(bits);
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{0, -1});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.index < 0) continue;
      std::size_t i = mix(slot.bits) & mask;
      while (slots_[i].index >= 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  vasko::PixelSpacing spacing_;
  bool quick_ = false;
  std::vector<Slot> slots_;
  std::vector<FarthestPixel> values_;
  double last_squared_ = -1;
  int last_ = -1;
};

// The `count` foreground pixels of largest squared distance, largest first.
std::vector<Centre> largest_discs(const double* squared, R_xlen_t size,
                                  std::size_t count) {
  std::vector<Centre> largest;
  const auto smaller = [](const Centre& a, const Centre& b) { return a.squared > b.squared; };
  // The background's squared distance is 0, below every disc's.
  for (R_xlen_t k = 0; k < size; ++k) {
    if (!(squared[k] > (largest.size() < count ? 0.0 : largest.front().squared))) continue;
    if (largest.size() < count) {
      largest.push_back(Centre{squared[k], k});
      std::push_heap(largest.begin(), largest.end(), smaller);
    } else {
      std::pop_heap(largest.begin(), largest.end(), smaller);
      largest.back() = Centre{squared[k], k};
      std::push_heap(largest.begin(), largest.end(), smaller);
    }
  }
  std::sort(largest.begin(), largest.end(), smaller);
  return largest;
}

// The whole routine; without `boxed`, every listed disc is painted column by
// column as it was before the counts per box, the literal reference the
// tests compare with.
DistanceMatrix thickness_of_image(ImageMatrix image, Rcpp::NumericVector spacing, bool boxed) {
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

  using vasko::Unpainted;
  DiscGeometry disc(pixel, boxed);
  // With unit spacing the squared distances are integers, and centres off
  // the ridge are dropped by the exact test along the ray: before the
  // neighbour test for radii of 64 pixels or more (the neighbour test walks
  // along the edge of a disc for each new radius, and large discs have
  // many), after it for the smaller ones, where it is the cheaper test.
  const bool by_ray = boxed && pixel.row == 1 && pixel.col == 1;
  constexpr double ray_from = 9;
  constexpr double ray_first = 64 * 64;
  // Up to 4096 of the largest discs, fewer on small images (see below).
  const std::size_t tried = static_cast<std::size_t>(std::min<R_xlen_t>(4096, size / 32 + 1));
  const std::vector<Centre> largest = largest_discs(g, size, tried);

  // A disc lies inside one 4-connected piece of the foreground (each of its
  // column spans holds the centre's row), so each piece is finished when
  // its own pixels are all painted, and the discs left in it are skipped
  // unlooked at: after a large shape is painted, specks elsewhere do not
  // keep its smaller discs busy. Worth its pass only where discs are large
  // (10 pixels across or more) and there is more than one piece; otherwise
  // everything is one piece that never counts as finished, and painting
  // stops when the whole map is painted.
  std::vector<int> piece;
  std::vector<R_xlen_t> piece_size{std::numeric_limits<R_xlen_t>::max()};
  const double min_step = std::min(disc.across(1), disc.along(1));
  if (!largest.empty() && largest.front().squared >= 100 * min_step) {
    vasko::ColumnRuns runs(nrow, ncol);
    std::vector<R_xlen_t> run_size;
    runs.build<false>(pixels, false, [&](int, int, int first, int last) {
      run_size.push_back(last - first + 1);
    });
    runs.forest.flatten();
    const std::vector<int>& root = runs.forest.parent;
    std::size_t pieces = 0;
    for (std::size_t i = 0; i < root.size(); ++i) {
      if (root[i] == static_cast<int>(i)) {
        ++pieces;
      } else {
        run_size[root[i]] += run_size[i];
        run_size[i] = 0;
      }
    }
    if (pieces > 1) {
      std::vector<int> value(root.size() + 1);
      for (std::size_t i = 0; i < root.size(); ++i) value[i + 1] = root[i];
      piece.resize(static_cast<std::size_t>(size));
      runs.write(piece.data(), value, -1);
      piece_size.swap(run_size);
    }
  }
  const auto piece_of = [&](R_xlen_t k) { return piece.empty() ? 0 : piece[k]; };
  // Paints a centre's disc, column span by column span, unless its piece
  // is finished; returns the number of columns looked at.
  const auto paint_disc = [&](Unpainted& map, std::vector<R_xlen_t>& left, const Centre& centre,
                              double* out, vasko::UnpaintedBoxes* boxes = nullptr) -> std::size_t {
    R_xlen_t& piece_left = left[piece_of(centre.k)];
    if (piece_left == 0) return 1;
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
        if (boxes == nullptr) {
          piece_left -= map.paint(c, rc - half, rc + half, thickness, out);
        } else {
          const R_xlen_t column = c * n;
          piece_left -= map.paint(c, rc - half, rc + half, [&](R_xlen_t k) {
            out[k] = thickness;
            boxes->remove(static_cast<int>(k - column), c);
          });
        }
      }
    }
    return static_cast<std::size_t>(reach) + 1;
  };

  // A few of the largest discs often cover the whole shape (a large disc
  // or ellipse, a thick bar): that is tried on the map alone first, and
  // when it holds, those discs are all the painting there is, without
  // listing and sorting the centres. Any centre left out has a disc no
  // larger than the smallest of these. Where they cover some pieces whole,
  // the centres of those pieces are not listed.
  // Up to 4096 discs, fewer on small images, where listing them all is
  // cheap anyway. The trial stops when it has looked at an eighth as many
  // columns as the image has pixels (at least 256 discs in), about the
  // work of the distance transform.
  std::vector<R_xlen_t> left = piece_size;
  std::size_t used = 0;
  Rcpp::NumericVector to_unpainted;
  // The squared distance from every pixel to the nearest unpainted one.
  const auto measure_unpainted = [&](const Unpainted& map) {
    ImageMatrix marks = vasko::fresh_matrix<INTSXP>(nrow, ncol);
    int* mark = marks.begin();
    for (R_xlen_t k = 0; k < size; ++k) mark[k] = 1;
    map.for_each([&](R_xlen_t k) { mark[k] = 0; });
    to_unpainted = vasko::fresh_vector<REALSXP>(size);
    vasko::EuclideanOutputs reach_outputs;
    reach_outputs.distance = to_unpainted.begin();
    reach_outputs.squared = true;
    vasko::exact_euclidean_transform(marks, pixel, reach_outputs);
  };
  // A disc that reaches no pixel left unpainted paints nothing, then or
  // later (with room for the rounding of the transform's envelope).
  const auto reaches_unpainted = [&](const Centre& centre) {
    return to_unpainted.size() == 0 || !(to_unpainted[centre.k] > centre.squared * (1 + 1e-12));
  };
  {
    Unpainted trial(pixels, nrow, ncol);
    std::size_t work = 0;
    const std::size_t budget = static_cast<std::size_t>(size / 8);
    while (used < largest.size() && !trial.done() && (used < 256 || work < budget)) {
      work += paint_disc(trial, left, largest[used++], nullptr);
    }
    if (trial.done()) {
      Unpainted unpainted(pixels, nrow, ncol);
      left = piece_size;
      for (std::size_t i = 0; i < used; ++i) paint_disc(unpainted, left, largest[i], g);
      return result;
    }
    // Where the discs are large, the squared distance from every pixel to
    // the nearest pixel those discs left unpainted: a disc that reaches
    // none of them paints nothing, then or later, and its centre is not
    // listed. (A pixel of another piece is never in the disc: the disc is
    // foreground joined to its centre.)
    // With the test along the ray (below) few centres are listed anyway, and
    // the transform is worth its cost only when little is left unpainted.
    if (boxed && !largest.empty() && disc.reach(largest.front().squared) >= 48 &&
        trial.left() <= size / (by_ray ? 64 : 4)) {
      measure_unpainted(trial);
    }
  }
  // The pieces the largest discs finished.
  std::vector<unsigned char> finished(left.size());
  for (std::size_t p = 0; p < left.size(); ++p) finished[p] = left[p] == 0;

  std::vector<Centre> centres;
  vasko::RayCover ray(g, nrow, ncol);
  const auto larger = [&](int r, int c, double than) {
    return r >= 0 && r < nrow && c >= 0 && c < ncol && g[c * n + r] > than;
  };
  for (int c = 0; c < ncol; ++c) {
    if (c % 64 == 63) Rcpp::checkUserInterrupt();
    for (int r = 0; r < nrow; ++r) {
      const R_xlen_t k = c * n + r;
      if (pixels[k] == 0 || finished[piece_of(k)]) continue;
      const double squared = g[k];
      // A disc of one pixel covers no other pixel, and no other disc so
      // small covers it: it is painted last, if nothing larger reached it.
      if (!disc.inside(1, 0, squared) && !disc.inside(0, 1, squared)) continue;
      if (!reaches_unpainted(Centre{squared, k})) continue;
      const bool large = squared >= ray_first;
      if (by_ray && large && ray.covered(r, c)) continue;
      const FarthestPixel& far = disc.farthest(squared);
      const bool covered =
          larger(r - 1, c, far.row_step) || larger(r + 1, c, far.row_step) ||
          larger(r, c - 1, far.col_step) || larger(r, c + 1, far.col_step) ||
          larger(r - 1, c - 1, far.diagonal_step) || larger(r - 1, c + 1, far.diagonal_step) ||
          larger(r + 1, c - 1, far.diagonal_step) || larger(r + 1, c + 1, far.diagonal_step);
      if (covered) continue;
      if (by_ray && !large && squared >= ray_from && ray.covered(r, c)) continue;
      centres.push_back(Centre{squared, k});
    }
  }
  // Discs of one radius paint the same value, so their order does not
  // matter. Painting often ends long before the last centre: with the
  // boxes, the centres are put in order a growing chunk at a time.
  const auto larger_first = [](const Centre& a, const Centre& b) { return a.squared > b.squared; };
  std::size_t in_order = 0;
  const auto order_from = [&](std::size_t i) {
    if (i < in_order) return;
    const std::size_t chunk = boxed ? std::max<std::size_t>(std::size_t(1) << 16, in_order)
                                    : centres.size();
    const std::size_t end = std::min(centres.size(), in_order + chunk);
    if (end < centres.size()) {
      std::nth_element(centres.begin() + in_order, centres.begin() + end, centres.end(),
                       larger_first);
    }
    std::sort(centres.begin() + in_order, centres.begin() + end, larger_first);
    in_order = end;
  };
  double largest_listed = 0;
  for (const Centre& centre : centres) largest_listed = std::max(largest_listed, centre.squared);

  // The background is 0 already, its squared distance; every foreground
  // pixel lies in its own disc or in a disc that contains it, so painting
  // reaches all of them.
  Unpainted unpainted(pixels, nrow, ncol);
  left = piece_size;
  for (std::size_t i = 0; i < used; ++i) paint_disc(unpainted, left, largest[i], g);
  // A large disc is painted only when an unpainted pixel lies in it, which
  // the counts of unpainted pixels per box tell from a few boxes along its
  // edge: on a large shape almost every centre's disc is painted already
  // by the larger discs beside it.
  constexpr int boxed_reach = 48;
  std::unique_ptr<vasko::UnpaintedBoxes> boxes;
  if (boxed && !centres.empty() && disc.reach(largest_listed) >= boxed_reach) {
    // Pixels of pieces without a centre listed (specks) are in no disc
    // listed, and are left out of the counts.
    std::vector<unsigned char> with_centre(piece.empty() ? 0 : left.size(), 0);
    for (const Centre& centre : centres) {
      if (!piece.empty()) with_centre[piece[centre.k]] = 1;
    }
    boxes.reset(new vasko::UnpaintedBoxes(unpainted, nrow, ncol, [&](R_xlen_t k) {
      return piece.empty() || with_centre[piece[k]] != 0;
    }));
  }
  // Columns looked at since the last check for an interrupt: R is asked
  // every few milliseconds of work, and only the vectors above are left
  // to free when it unwinds.
  std::size_t work = 0;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    if (unpainted.done()) break;
    order_from(i);
    const Centre& centre = centres[i];
    if (boxes && disc.reach(centre.squared) >= boxed_reach) {
      if (left[piece_of(centre.k)] == 0) continue;
      if (!reaches_unpainted(centre)) continue;
      const int rc = static_cast<int>(centre.k % n);
      const int cc = static_cast<int>(centre.k / n);
      const double squared = centre.squared;
      const bool some = boxes->any_inside(
          unpainted, rc, cc, [&](int dr, int dc) { return disc.inside(dr, dc, squared); });
      work += 64;
      if (!some) continue;
    }
    work += paint_disc(unpainted, left, centre, g, boxes.get());
    if (work > (std::size_t(1) << 22)) {
      work = 0;
      Rcpp::checkUserInterrupt();
    }
  }
  // What is left is covered by no disc larger than its own.
  unpainted.for_each([&](R_xlen_t k) { g[k] = 2.0 * std::sqrt(g[k]); });
  return result;
}

}  // namespace

DistanceMatrix local_thickness_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  return thickness_of_image(image, spacing, true);
}

DistanceMatrix local_thickness_unboxed_cpp(ImageMatrix image, Rcpp::NumericVector spacing) {
  return thickness_of_image(image, spacing, false);
}
