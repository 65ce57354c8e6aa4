// Local thickness of a volume: at a foreground voxel p, twice the largest
// d(c) over the foreground voxels c with |p - c|^2 < d(c)^2, d being the
// exact Euclidean distance to the nearest background voxel in units of the
// spacing; 0 on the background, +Inf everywhere when there is no
// background. The diameter of the largest ball inside the shape that covers
// p, as in the 2-D routine (local_thickness.cpp), whose answer a matrix or a
// volume of one slice gets.
//
// Squared distances are summed as the distance transform of volumes sums
// them, ((row step)^2 + (col step)^2) + (slice step)^2, and the same sum
// decides whether a voxel is inside a ball, so the thickness is exactly
// twice that transform's distance at the centre that gives it.
//
// Balls are painted from the largest down through a map of the unpainted
// voxels, each voxel keeping the first ball that reaches it. A centre
// whose ball (as a set of voxels) lies inside the ball of a neighbour up to
// two voxels away paints nothing new and is never listed; a ball of one
// voxel covers nothing else and is left to the end. Centres are listed
// once, in storage order within each radius, by counting them per squared
// radius.
//
// Most listed balls are covered by the larger balls around them all the
// same, so the map is kept in bricks of 64 voxels (local_thickness_3d_bricks.h):
// a ball looks at the few bricks near its surface that still hold a voxel
// to paint, and not at those on the side of its larger neighbour's ball,
// painted before it. The volume is painted a slab of slices at a time so
// that the slab's map stays in the cache. Painting every ball line by line
// through a map of lines (paint_lines) gives the same answer more slowly
// and stays as the reference the tests compare with.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "binding/routines.h"
#include "distance/local_thickness_3d_bricks.h"
#include "distance/local_thickness_unpainted.h"
#include "distance/squared_distance_3d.h"
#include "image/huge_pages.h"
#include "image/image_shape.h"

namespace {

using vasko::volume_distance::along;
using vasko::volume_distance::infinity;
using vasko::thickness_3d::BallLines;
using vasko::thickness_3d::BrickMap;
using vasko::thickness_3d::Geometry;
constexpr unsigned char no_step = 255;
// Slices painted at a time (about).
constexpr int slab_slices = 32;

// Ids 0, 1, ... for the distinct squared radii, by open addressing on
// their bits.
class RadiusIds {
 public:
  RadiusIds() : slots_(1024, empty) {}

  int id(double squared) {
    std::uint64_t bits;
    std::memcpy(&bits, &squared, sizeof bits);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(bits) & mask;
    while (slots_[i].id >= 0) {
      if (slots_[i].bits == bits) return slots_[i].id;
      i = (i + 1) & mask;
    }
    const int next = static_cast<int>(values_.size());
    slots_[i] = Slot{bits, next};
    values_.push_back(squared);
    if (2 * values_.size() > slots_.size()) grow();
    return next;
  }
  const std::vector<double>& values() const { return values_; }

 private:
  struct Slot {
    std::uint64_t bits;
    int id;
  };
  static constexpr Slot empty{0, -1};
  static std::size_t hash(std::uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    return static_cast<std::size_t>(bits);
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2, empty);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id < 0) continue;
      std::size_t i = hash(s.bits) & mask;
      while (slots_[i].id >= 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::vector<double> values_;
};

// The axes the balls are painted in: line axis first (the one of the
// finest spacing, along which a ball's lines are longest, so it has the
// fewest), then the other two in storage order. axis[i] is the volume's
// axis (0 rows, 1 columns, 2 slices) that is axis i here.
struct Frame {
  int axis[3] = {0, 1, 2};
  double spacing[3] = {1, 1, 1};
  // Of the volume's axes, in its order.
  double volume_spacing[3] = {1, 1, 1};

  explicit Frame(const vasko::PixelSpacing& step) {
    volume_spacing[0] = step.row;
    volume_spacing[1] = step.col;
    volume_spacing[2] = step.slice;
    int line = 0;
    for (int a = 1; a < 3; ++a) {
      if (volume_spacing[a] < volume_spacing[line]) line = a;
    }
    axis[0] = line;
    int next = 1;
    for (int a = 0; a < 3; ++a) {
      if (a != line) axis[next++] = a;
    }
    for (int i = 0; i < 3; ++i) spacing[i] = volume_spacing[axis[i]];
  }

  // The squared length of the step (d0, d1, d2) of this frame, summed in
  // the volume's order of axes.
  double at(int d0, int d1, int d2) const {
    int d[3];
    d[axis[0]] = d0;
    d[axis[1]] = d1;
    d[axis[2]] = d2;
    return (along(volume_spacing[0], d[0]) + along(volume_spacing[1], d[1])) +
           along(volume_spacing[2], d[2]);
  }
};

// The voxels of a ball of squared radius F around the origin are the steps
// (d0, d1, d2) of the frame with at(d0, d1, d2) < F. For d1, d2 >= 0 the
// ball holds -h .. h along the line (d1, d2), h = half(d1, d2); the ball is
// symmetric under the reflection of each axis.
class Ball {
 public:
  explicit Ball(const Frame& frame) : frame_(&frame) {}

  double at(int d0, int d1, int d2) const { return frame_->at(d0, d1, d2); }

  void shape(double squared) {
    const double* sp = frame_->spacing;
    slice_reach_ = static_cast<int>(std::sqrt(squared) / sp[2]) + 1;
    while (slice_reach_ >= 0 && !(at(0, 0, slice_reach_) < squared)) --slice_reach_;
    start_.assign(static_cast<std::size_t>(slice_reach_) + 2, 0);
    half_.clear();
    int c = static_cast<int>(std::sqrt(squared) / sp[1]) + 1;
    int h = static_cast<int>(std::sqrt(squared) / sp[0]) + 1;
    for (int ds = 0; ds <= slice_reach_; ++ds) {
      while (c >= 0 && !(at(0, c, ds) < squared)) --c;
      start_[ds] = static_cast<int>(half_.size());
      int hh = h;
      for (int dc = 0; dc <= c; ++dc) {
        while (hh >= 0 && !(at(hh, dc, ds) < squared)) --hh;
        half_.push_back(hh);
        if (dc == 0) h = hh;
      }
    }
    start_[slice_reach_ + 1] = static_cast<int>(half_.size());
  }
  int slice_reach() const { return slice_reach_; }
  int col_reach(int ds) const { return start_[ds + 1] - start_[ds] - 1; }
  int half(int dc, int ds) const { return half_[start_[ds] + dc]; }
  // The half length of line (dc, ds) (any signs), or -1 off the ball.
  int half_or_none(int dc, int ds) const {
    dc = std::abs(dc);
    ds = std::abs(ds);
    if (ds > slice_reach_ || dc > col_reach(ds)) return -1;
    return half(dc, ds);
  }
  std::size_t table_size() const { return half_.size() + start_.size(); }

  // For each step v = (a, b, e) of the frame in {0, ..., reach}^3 but 0
  // (index a + side * (b + side * e), side = reach + 1), the largest
  // squared distance from a voxel that step away to a voxel of the ball now
  // shaped: a neighbour holds the whole ball when its own squared radius
  // exceeds it, and then exceeds this ball's too (the voxel just past the
  // ball along the step is among those measured). By the ball's symmetry
  // the same value serves every step with those absolute components.
  std::vector<double> farthest(int reach) const {
    const int side = reach + 1;
    std::vector<double> far(static_cast<std::size_t>(side * side * side), 0.0);
    for (int ds = 0; ds <= slice_reach_; ++ds) {
      for (int dc = 0; dc <= col_reach(ds); ++dc) {
        const int h = half(dc, ds);
        for (int e = 0; e < side; ++e) {
          for (int b = 0; b < side; ++b) {
            for (int a = 0; a < side; ++a) {
              double& f = far[a + side * (b + side * e)];
              f = std::max(f, at(h + a, dc + b, ds + e));
            }
          }
        }
      }
    }
    return far;
  }

 private:
  const Frame* frame_;
  int slice_reach_ = -1;
  std::vector<int> start_;
  std::vector<int> half_;
};

// A neighbour tried, (dr, dc, ds) away, `offset` in storage; `index` is
// the step's place in a ball's farthest(); `along` the step in the
// frame's axes.
struct Step {
  int dr, dc, ds;
  R_xlen_t offset;
  int index;
  int along[3];
};

// The reference painting, kept for the tests: every line of every listed
// ball through the map of unpainted voxels along the frame's line axis,
// but those inside the same line of the nearest larger neighbour's ball.
template <typename Index, typename Pixel>
void paint_lines(std::vector<std::uint64_t>& listed, RadiusIds& ids,
                 const std::vector<R_xlen_t>& count, const std::vector<R_xlen_t>& begin,
                 const std::vector<int>& order, const Frame& frame, const std::vector<Step>& steps,
                 const vasko::ImageShape& shape, double* g, const Pixel* pixels) {
  const int rows = shape.rows, cols = shape.cols, slices = shape.slices;
  const R_xlen_t plane = static_cast<R_xlen_t>(rows) * cols;
  const int extent[3] = {rows, cols, slices};
  const R_xlen_t stride[3] = {1, rows, plane};
  const int n0 = extent[frame.axis[0]], n1 = extent[frame.axis[1]], n2 = extent[frame.axis[2]];
  const R_xlen_t st0 = stride[frame.axis[0]], st1 = stride[frame.axis[1]],
                 st2 = stride[frame.axis[2]];
  const R_xlen_t size = shape.size();
  const std::vector<double>& radii = ids.values();
  Ball ball(frame);
  // With each centre, its nearest neighbour of largest squared radius
  // when that exceeds its own: that neighbour's ball is painted before
  // this one, so a line of this ball inside that ball's same line needs
  // no look at the map.
  const std::size_t listed_count = static_cast<std::size_t>(begin[radii.size()]);
  std::vector<Index> centres(listed_count);
  std::vector<unsigned char> beside(listed_count, no_step);
  std::vector<int> beside_id(listed_count, -1);
  {
    std::vector<R_xlen_t> next(begin.begin(), begin.end() - 1);
    for (std::size_t w = 0; w < listed.size(); ++w) {
      for (std::uint64_t bits = listed[w]; bits != 0; bits &= bits - 1) {
        const R_xlen_t k = static_cast<R_xlen_t>(w << 6) + vasko::lowest_bit(bits);
        const std::size_t at = static_cast<std::size_t>(next[ids.id(g[k])]++);
        centres[at] = static_cast<Index>(k);
        const int s = static_cast<int>(k / plane);
        const R_xlen_t in_plane = k - s * plane;
        const int c = static_cast<int>(in_plane / rows);
        const int r = static_cast<int>(in_plane - static_cast<R_xlen_t>(c) * rows);
        double best = g[k];
        for (int i = 0; i < 26; ++i) {
          const Step& n = steps[i];
          const int r2 = r + n.dr, c2 = c + n.dc, s2 = s + n.ds;
          if (r2 < 0 || r2 >= rows || c2 < 0 || c2 >= cols || s2 < 0 || s2 >= slices) continue;
          if (g[k + n.offset] > best) {
            best = g[k + n.offset];
            beside[at] = static_cast<unsigned char>(i);
          }
        }
        if (beside[at] != no_step) beside_id[at] = ids.id(best);
      }
    }
  }
  // The shapes of the balls met as neighbours, while they fit in a small
  // share of the result's memory.
  std::vector<Ball> tables(radii.size(), Ball(frame));
  std::vector<unsigned char> shaped(radii.size(), 0);
  std::size_t table_budget = static_cast<std::size_t>(std::max<R_xlen_t>(1 << 20, size / 8));
  const auto table_of = [&](int id) -> const Ball* {
    if (id < 0) return nullptr;
    if (shaped[id] == 1) return &tables[id];
    if (shaped[id] == 2) return nullptr;
    tables[id].shape(radii[id]);
    if (tables[id].table_size() > table_budget) {
      tables[id] = Ball(frame);
      shaped[id] = 2;
      return nullptr;
    }
    table_budget -= tables[id].table_size();
    shaped[id] = 1;
    return &tables[id];
  };

  // The map runs along the frame's line axis, its lines (the map's
  // columns) numbered i1 + n1 * i2.
  std::vector<std::uint64_t> bits(listed.size(), 0);
  for (int i2 = 0; i2 < n2; ++i2) {
    for (int i1 = 0; i1 < n1; ++i1) {
      const R_xlen_t m0 = (i1 + static_cast<R_xlen_t>(n1) * i2) * n0;
      const R_xlen_t k0 = i1 * st1 + i2 * st2;
      for (int i0 = 0; i0 < n0; ++i0) {
        const R_xlen_t m = m0 + i0;
        bits[m >> 6] |= std::uint64_t(pixels[k0 + i0 * st0] != 0) << (m & 63);
      }
    }
  }
  std::vector<std::uint64_t>().swap(listed);
  vasko::Unpainted unpainted(std::move(bits), n0, static_cast<int>(static_cast<R_xlen_t>(n1) * n2));
  std::size_t work = 0;
  for (int id : order) {
    if (unpainted.done()) break;
    const R_xlen_t first = begin[id];
    const R_xlen_t end = first + count[id];
    if (first == end) continue;
    const double squared = radii[id];
    const double thickness = 2.0 * std::sqrt(squared);
    ball.shape(squared);
    const int slice_reach = ball.slice_reach();
    for (R_xlen_t i = first; i < end; ++i) {
      const R_xlen_t k = static_cast<R_xlen_t>(centres[static_cast<std::size_t>(i)]);
      int at[3];
      at[2] = static_cast<int>(k / plane);
      const R_xlen_t in_plane = k - at[2] * plane;
      at[1] = static_cast<int>(in_plane / rows);
      at[0] = static_cast<int>(in_plane - static_cast<R_xlen_t>(at[1]) * rows);
      const int x0 = at[frame.axis[0]], x1 = at[frame.axis[1]], x2 = at[frame.axis[2]];
      const Ball* next_to = table_of(beside_id[static_cast<std::size_t>(i)]);
      const Step* n = next_to == nullptr ? nullptr : &steps[beside[static_cast<std::size_t>(i)]];
      for (int d2 = -slice_reach; d2 <= slice_reach; ++d2) {
        const int y2 = x2 + d2;
        if (y2 < 0 || y2 >= n2) continue;
        const int a2 = std::abs(d2);
        const int width = ball.col_reach(a2);
        const int low = std::max(0, x1 - width), high = std::min(n1 - 1, x1 + width);
        for (int y1 = low; y1 <= high; ++y1) {
          const int h = ball.half(std::abs(y1 - x1), a2);
          if (n != nullptr &&
              next_to->half_or_none(y1 - x1 - n->along[1], d2 - n->along[2]) >=
                  h + std::abs(n->along[0])) {
            continue;
          }
          const int line = y1 + n1 * y2;
          const R_xlen_t m0 = static_cast<R_xlen_t>(line) * n0;
          const R_xlen_t k0 = y1 * st1 + y2 * st2;
          unpainted.paint(line, x0 - h, x0 + h,
                          [&](R_xlen_t m) { g[k0 + (m - m0) * st0] = thickness; });
        }
        work += static_cast<std::size_t>(high - low + 1);
      }
      if (work > (std::size_t(1) << 22)) {
        work = 0;
        Rcpp::checkUserInterrupt();
      }
    }
  }
  // What is left is covered by no ball larger than its own.
  unpainted.for_each([&](R_xlen_t m) {
    const R_xlen_t line = m / n0;
    const R_xlen_t k = (m - line * n0) * st0 + (line % n1) * st1 + (line / n1) * st2;
    g[k] = 2.0 * std::sqrt(g[k]);
  });
}

template <typename Index, typename Pixel>
void paint_volume(const Pixel* pixels, const vasko::ImageShape& shape,
                  const vasko::PixelSpacing& step, double* g, bool by_lines) {
  const int rows = shape.rows, cols = shape.cols, slices = shape.slices;
  const R_xlen_t size = shape.size();
  const R_xlen_t plane = static_cast<R_xlen_t>(rows) * cols;
  const Frame frame(step);
  const int extent[3] = {rows, cols, slices};
  const R_xlen_t stride[3] = {1, rows, plane};
  // Extents and storage strides of the frame's axes.
  const int n0 = extent[frame.axis[0]], n1 = extent[frame.axis[1]], n2 = extent[frame.axis[2]];
  const R_xlen_t st0 = stride[frame.axis[0]], st1 = stride[frame.axis[1]],
                 st2 = stride[frame.axis[2]];
  Ball ball(frame);
  RadiusIds ids;
  std::vector<std::vector<double>> far;
  std::vector<R_xlen_t> count;
  std::vector<std::uint64_t> listed(static_cast<std::size_t>((size + 63) / 64), 0);
  const double unit_row = along(step.row, 1), unit_col = along(step.col, 1),
               unit_slice = along(step.slice, 1);

  // The neighbours tried, up to `reach` voxels away along each axis,
  // nearest first; `index` is the step's place in a ball's farthest(), in
  // the frame's axes.
  constexpr int reach = 2;
  std::vector<Step> steps;
  for (int ds = -reach; ds <= reach; ++ds) {
    for (int dc = -reach; dc <= reach; ++dc) {
      for (int dr = -reach; dr <= reach; ++dr) {
        if (dr == 0 && dc == 0 && ds == 0) continue;
        const int side = reach + 1;
        const int d[3] = {dr, dc, ds};
        Step n{dr, dc, ds, dr + dc * static_cast<R_xlen_t>(rows) + ds * plane, 0, {0, 0, 0}};
        for (int i = 0; i < 3; ++i) n.along[i] = d[frame.axis[i]];
        n.index = std::abs(n.along[0]) + side * (std::abs(n.along[1]) + side * std::abs(n.along[2]));
        steps.push_back(n);
      }
    }
  }
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
    return std::max({std::abs(a.dr), std::abs(a.dc), std::abs(a.ds)}) <
           std::max({std::abs(b.dr), std::abs(b.dc), std::abs(b.ds)});
  });

  // The centres: voxels whose ball holds more than the voxel and lies in
  // no neighbour's ball. The step that last found a covering ball is tried
  // first (the distances' slope changes slowly), and voxels `reach` or more
  // inside the volume skip the bounds checks.
  //
  // With each centre, a neighbour of larger squared radius F' (when there
  // is one): that ball is painted before this one, so only the side of this
  // ball away from it, (x - c) . e < (F - F' + |e|^2) / 2, can hold
  // anything left to paint. The neighbour chosen cuts the most off, the
  // least (F - F' + |e|^2) / |e|.
  const Geometry geometry(step, rows, cols, slices);
  std::vector<double> step_length(26);
  for (int i = 0; i < 26; ++i) {
    step_length[i] = std::sqrt(geometry.at(std::abs(steps[i].dr), std::abs(steps[i].dc),
                                           std::abs(steps[i].ds)));
  }
  // Found with the centre, in storage order, as the centres are listed.
  std::vector<unsigned char> found_parent;
  std::size_t last_cover = 0;
  double last_squared = -1;
  int last_id = -1;
  for (int s = 0; s < slices; ++s) {
    Rcpp::checkUserInterrupt();
    const bool inner_slice = s >= reach && s < slices - reach;
    for (int c = 0; c < cols; ++c) {
      const R_xlen_t line = c * static_cast<R_xlen_t>(rows) + s * plane;
      const bool inner_line = inner_slice && c >= reach && c < cols - reach;
      for (int r = 0; r < rows; ++r) {
        const R_xlen_t k = line + r;
        const double squared = g[k];
        if (squared == 0) continue;
        if (!(unit_row < squared) && !(unit_col < squared) && !(unit_slice < squared)) continue;
        if (squared != last_squared) {
          last_squared = squared;
          last_id = ids.id(squared);
          if (last_id == static_cast<int>(far.size())) {
            ball.shape(squared);
            far.push_back(ball.farthest(reach));
            count.push_back(0);
          }
        }
        const int id = last_id;
        const double* f = far[id].data();
        const bool inner = inner_line && r >= reach && r < rows - reach;
        const auto in_volume = [&](const Step& n) {
          const int r2 = r + n.dr, c2 = c + n.dc, s2 = s + n.ds;
          return r2 >= 0 && r2 < rows && c2 >= 0 && c2 < cols && s2 >= 0 && s2 < slices;
        };
        {
          const Step& n = steps[last_cover];
          if ((inner || in_volume(n)) && g[k + n.offset] > f[n.index]) continue;
        }
        bool covered = false;
        if (inner) {
          for (std::size_t i = 0; i < steps.size(); ++i) {
            if (g[k + steps[i].offset] > f[steps[i].index]) {
              covered = true;
              last_cover = i;
              break;
            }
          }
        } else {
          for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& n = steps[i];
            if (!in_volume(n)) continue;
            if (g[k + n.offset] > f[n.index]) {
              covered = true;
              last_cover = i;
              break;
            }
          }
        }
        if (covered) continue;
        {
          unsigned char p = no_step;
          double cut = 0;
          for (int i = 0; i < 26; ++i) {
            const Step& n = steps[i];
            if (!inner && !in_volume(n)) continue;
            const double larger = g[k + n.offset];
            if (!(larger > squared)) continue;
            const double l = step_length[i];
            const double offset = squared - larger + l * l;
            if (p == no_step || offset < cut * l) {
              cut = offset / l;
              p = static_cast<unsigned char>(i);
            }
          }
          found_parent.push_back(p);
        }
        listed[k >> 6] |= std::uint64_t(1) << (k & 63);
        ++count[id];
      }
    }
  }

  // Counting sort of the centres, largest squared radius first.
  const std::vector<double>& radii = ids.values();
  std::vector<int> order(radii.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return radii[a] > radii[b]; });
  std::vector<R_xlen_t> begin(radii.size() + 1, 0);
  {
    R_xlen_t at = 0;
    for (int id : order) {
      begin[id] = at;
      at += count[id];
    }
    begin[radii.size()] = at;
  }
  if (by_lines) {
    paint_lines<Index>(listed, ids, count, begin, order, frame, steps, shape, g, pixels);
    return;
  }
  const std::size_t listed_count = static_cast<std::size_t>(begin[radii.size()]);
  std::vector<Index> centres(listed_count);
  std::vector<unsigned char> parent(listed_count, no_step);
  std::vector<int> parent_id(listed_count, -1);
  {
    std::size_t found = 0;
    std::vector<R_xlen_t> next(begin.begin(), begin.end() - 1);
    for (std::size_t w = 0; w < listed.size(); ++w) {
      for (std::uint64_t bits = listed[w]; bits != 0; bits &= bits - 1) {
        const R_xlen_t k = static_cast<R_xlen_t>(w << 6) + vasko::lowest_bit(bits);
        const std::size_t at = static_cast<std::size_t>(next[ids.id(g[k])]++);
        centres[at] = static_cast<Index>(k);
        const unsigned char p = found_parent[found++];
        parent[at] = p;
        if (p != no_step) parent_id[at] = ids.id(g[k + steps[p].offset]);
      }
    }
  }
  std::vector<std::uint64_t>().swap(listed);
  std::vector<unsigned char>().swap(found_parent);
  BrickMap unpainted(pixels, rows, cols, slices, step);
  // The volume is painted a slab of slices at a time, each slab by every
  // ball that reaches it, largest first, so that the map of the slab stays
  // in the cache; a voxel still gets the largest ball over it.
  BallLines lines;
  double shaped = -1;
  const int layer_slices = unpainted.layer_slices();
  const int slab_layers = std::max(1, slab_slices / layer_slices);
  std::size_t work = 0;
  for (int first_layer = 0; first_layer < unpainted.layers(); first_layer += slab_layers) {
    const int last_layer = std::min(unpainted.layers(), first_layer + slab_layers) - 1;
    const int low = first_layer * layer_slices;
    const int high = std::min(slices, (last_layer + 1) * layer_slices) - 1;
    for (int id : order) {
      if (unpainted.left_in(first_layer, last_layer) == 0) break;
      const double squared = radii[id];
      // The centres of this radius whose ball can reach the slab: the
      // slices low - reach .. high + reach, a run of the list's storage
      // order.
      int reach = 0;
      while (reach < slices && geometry.at(0, 0, reach + 1) < squared) ++reach;
      const Index* group = centres.data() + begin[id];
      const Index* group_end = group + count[id];
      const Index* from = std::lower_bound(
          group, group_end, static_cast<Index>(std::max(0, low - reach) * plane));
      const Index* to = std::lower_bound(
          from, group_end, static_cast<Index>(std::min(slices, high + reach + 1) * plane));
      if (from == to) continue;
      const double thickness = 2.0 * std::sqrt(squared);
      if (squared != shaped) {
        lines.shape(geometry, squared, rows, cols, slices, unpainted.across());
        shaped = squared;
      }
      for (const Index* i = from; i < to; ++i) {
        const R_xlen_t k = static_cast<R_xlen_t>(*i);
        const int s = static_cast<int>(k / plane);
        const R_xlen_t in_plane = k - s * plane;
        const int c = static_cast<int>(in_plane / rows);
        const int r = static_cast<int>(in_plane - static_cast<R_xlen_t>(c) * rows);
        const std::size_t at = static_cast<std::size_t>(i - centres.data());
        vasko::thickness_3d::Side side;
        if (parent[at] != no_step) {
          const Step& n = steps[parent[at]];
          side = vasko::thickness_3d::Side(step, n.dr, n.dc, n.ds, squared, radii[parent_id[at]]);
        }
        work += static_cast<std::size_t>(unpainted.paint(geometry, lines, r, c, s, first_layer,
                                                         last_layer, side,
                                                         [&](R_xlen_t m) { g[m] = thickness; }));
        if (work > (std::size_t(1) << 20)) {
          work = 0;
          Rcpp::checkUserInterrupt();
        }
      }
    }
  }
  // What is left is covered by no ball larger than its own.
  unpainted.for_each([&](R_xlen_t k) { g[k] = 2.0 * std::sqrt(g[k]); });
}

template <typename Pixel>
void thickness_of_volume(const Pixel* pixels, const vasko::ImageShape& shape,
                         const vasko::PixelSpacing& step, double* g, bool by_lines) {
  const R_xlen_t size = shape.size();
  vasko::volume_distances(pixels, shape, step, g, false);
  // Without background every ball is unbounded.
  if (std::isinf(g[0])) {
    std::fill(g, g + size, infinity);
    return;
  }
  if (size <= static_cast<R_xlen_t>(std::numeric_limits<std::uint32_t>::max())) {
    paint_volume<std::uint32_t>(pixels, shape, step, g, by_lines);
  } else {
    paint_volume<R_xlen_t>(pixels, shape, step, g, by_lines);
  }
}

Rcpp::NumericVector thickness_3d(SEXP image, Rcpp::NumericVector spacing, bool by_lines) {
  const int type = TYPEOF(image);
  if (type != INTSXP && type != LGLSXP && type != RAWSXP) {
    Rcpp::stop("The image must be an integer, logical or raw array.");
  }
  const vasko::ImageShape shape = vasko::image_shape(image);
  const vasko::PixelSpacing step = vasko::checked_spacing(spacing, shape.dimensions);
  // One plane is an image: its answer is the 2-D routine's.
  if (shape.slices == 1) {
    Rcpp::IntegerMatrix plane(shape.rows, shape.cols);
    const R_xlen_t size = shape.size();
    if (type == RAWSXP) {
      const Rbyte* from = RAW(image);
      for (R_xlen_t k = 0; k < size; ++k) plane[k] = from[k];
    } else if (size > 0) {
      std::memcpy(plane.begin(), INTEGER(image), static_cast<std::size_t>(size) * sizeof(int));
    }
    Rcpp::NumericVector plane_spacing = Rcpp::NumericVector::create(step.row, step.col);
    Rcpp::NumericVector result = local_thickness_cpp(plane, plane_spacing);
    Rf_setAttrib(result, R_DimSymbol, Rf_duplicate(Rf_getAttrib(image, R_DimSymbol)));
    return result;
  }
  const R_xlen_t size = shape.size();
  Rcpp::NumericVector result(Rf_allocVector(REALSXP, size));
  Rf_setAttrib(result, R_DimSymbol, Rf_duplicate(Rf_getAttrib(image, R_DimSymbol)));
  if (size == 0) return result;
  vasko::advise_huge_pages(result.begin(), static_cast<std::size_t>(size) * sizeof(double));
  if (type == RAWSXP) {
    thickness_of_volume(RAW(image), shape, step, result.begin(), by_lines);
  } else {
    thickness_of_volume(INTEGER(image), shape, step, result.begin(), by_lines);
  }
  return result;
}

}  // namespace

Rcpp::NumericVector local_thickness_3d_cpp(SEXP image, Rcpp::NumericVector spacing) {
  return thickness_3d(image, spacing, false);
}

// The same answer with every ball painted line by line: the reference
// the tests compare the bricks with.
Rcpp::NumericVector local_thickness_3d_lines_cpp(SEXP image, Rcpp::NumericVector spacing) {
  return thickness_3d(image, spacing, true);
}
