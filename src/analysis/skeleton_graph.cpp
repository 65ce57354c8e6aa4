// Builds the graph of a skeleton in time linear in its pixels (plus one scan
// of the image): nodes first, then one walk along every branch. Everything
// is kept per skeleton pixel (see SkeletonPixels), none per image pixel.
#include "analysis/skeleton_graph.h"

#include "binding/routines.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

using vasko::LinkMask;
using vasko::SkeletonGraph;
using vasko::SkeletonPixels;

int lowest_direction(LinkMask mask) {
  for (int k = 0; k < 26; ++k) {
    if ((mask >> k) & 1u) return k;
  }
  return -1;
}

// An unsigned 128-bit integer, enough for the sum of two squares of 64-bit
// integers, built from 64-bit halves so that it needs no compiler extension.
struct WideUnsigned {
  std::uint64_t high;
  std::uint64_t low;
  bool operator<(const WideUnsigned& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
};

WideUnsigned square(std::int64_t value) {
  const std::uint64_t x = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                    : static_cast<std::uint64_t>(value);
  const std::uint64_t x_high = x >> 32, x_low = x & 0xffffffffu;
  // x^2 = x_high^2 2^64 + 2 x_high x_low 2^32 + x_low^2.
  const std::uint64_t cross = x_high * x_low;
  const std::uint64_t low_square = x_low * x_low;
  const std::uint64_t low = (cross << 33) + low_square;
  const std::uint64_t carry = low < low_square ? 1 : 0;
  return WideUnsigned{x_high * x_high + (cross >> 31) + carry, low};
}

WideUnsigned sum(const WideUnsigned& x, const WideUnsigned& y) {
  const std::uint64_t low = x.low + y.low;
  return WideUnsigned{x.high + y.high + (low < x.low ? 1 : 0), low};
}

WideUnsigned sum_of_squares(std::int64_t a, std::int64_t b, std::int64_t c) {
  return sum(sum(square(a), square(b)), square(c));
}

// The row, column and slice of an offset.
struct Coordinates {
  std::int64_t row, col, slice;
};

Coordinates coordinates(R_xlen_t p, const vasko::ImageShape& shape) {
  const R_xlen_t plane = static_cast<R_xlen_t>(shape.rows) * shape.cols;
  const R_xlen_t in_plane = p % plane;
  return Coordinates{in_plane % shape.rows, in_plane / shape.rows, p / plane};
}

// Where a branch starts, for numbering: its first pixel, then the direction
// of its first step.
struct BranchKey {
  R_xlen_t start;
  int direction;
  bool operator<(const BranchKey& other) const {
    return start != other.start ? start < other.start : direction < other.direction;
  }
};

template <typename T>
class GraphBuilder {
 public:
  GraphBuilder(const T* data, const vasko::ImageShape& shape) : around_(shape) {
    graph_.skeleton = vasko::classify_pixels(data, shape);
    seen_.assign(skeleton().count(), false);
    node_id_.assign(skeleton().count(), -1);
  }

  SkeletonGraph build() {
    collect_nodes();
    trace_branches();
    trace_loops();
    renumber();
    count_degrees();
    return std::move(graph_);
  }

 private:
  const SkeletonPixels& skeleton() const { return graph_.skeleton; }
  // The index of a skeleton pixel, from its offset.
  R_xlen_t at(R_xlen_t offset) const { return skeleton().index_of(offset); }
  LinkMask links(R_xlen_t p) const { return skeleton().links[at(p)]; }
  bool linked(LinkMask links, int k) const { return (links >> k) & 1u; }

  R_xlen_t add_node(int type, R_xlen_t first) {
    graph_.node_type.push_back(type);
    graph_.node_anchor.push_back(first);
    graph_.node_size.push_back(1);
    node_first_.push_back(first);
    return graph_.node_count() - 1;
  }

  // The cluster of linked junction pixels that `first` belongs to.
  std::vector<R_xlen_t> junction_cluster(R_xlen_t first) {
    std::vector<R_xlen_t> cluster{first};
    seen_[at(first)] = true;
    for (std::size_t i = 0; i < cluster.size(); ++i) {
      const R_xlen_t p = cluster[i];
      const LinkMask around = links(p);
      for (int k = 0; k < around_.count(); ++k) {
        if (!linked(around, k)) continue;
        const R_xlen_t q = around_.neighbour(p, k);
        const R_xlen_t iq = at(q);
        if (seen_[iq] || skeleton().classes[iq] != vasko::kJunctionPixel) continue;
        seen_[iq] = true;
        cluster.push_back(q);
      }
    }
    return cluster;
  }

  // The cluster's pixel nearest its centroid; ties go to the first in
  // column-major order. The comparison is exact: with n pixels and S the sum
  // of their coordinates, n^2 times the squared distance of p to the
  // centroid is |n p - S|^2, an integer. Coordinates are taken relative to
  // the first pixel, and a cluster is connected, so each of them is below n
  // and each component of n p - S below 2 n^2 in magnitude.
  R_xlen_t anchor_of(std::vector<R_xlen_t>& cluster) const {
    std::sort(cluster.begin(), cluster.end());
    const vasko::ImageShape& shape = skeleton().shape;
    const std::int64_t n = static_cast<std::int64_t>(cluster.size());
    const Coordinates first = coordinates(cluster.front(), shape);
    std::int64_t row_sum = 0, col_sum = 0, slice_sum = 0;
    for (R_xlen_t p : cluster) {
      const Coordinates at = coordinates(p, shape);
      row_sum += at.row - first.row;
      col_sum += at.col - first.col;
      slice_sum += at.slice - first.slice;
    }
    R_xlen_t best = cluster.front();
    WideUnsigned best_distance{UINT64_MAX, UINT64_MAX};
    for (R_xlen_t p : cluster) {
      const Coordinates at = coordinates(p, shape);
      const std::int64_t dr = n * (at.row - first.row) - row_sum;
      const std::int64_t dc = n * (at.col - first.col) - col_sum;
      const std::int64_t ds = n * (at.slice - first.slice) - slice_sum;
      const WideUnsigned d = sum_of_squares(dr, dc, ds);
      if (d < best_distance) {
        best_distance = d;
        best = p;
      }
    }
    return best;
  }

  void collect_nodes() {
    std::vector<std::pair<R_xlen_t, R_xlen_t>> pixel_node;
    for (R_xlen_t i = 0; i < skeleton().count(); ++i) {
      const R_xlen_t p = skeleton().pixels[i];
      const std::uint8_t cls = skeleton().classes[i];
      if (cls == vasko::kPathPixel || seen_[i]) continue;
      if (cls == vasko::kJunctionPixel) {
        std::vector<R_xlen_t> cluster = junction_cluster(p);
        const R_xlen_t node = add_node(vasko::kJunctionNode, p);
        graph_.node_size[node] = static_cast<R_xlen_t>(cluster.size());
        graph_.node_anchor[node] = anchor_of(cluster);
        for (R_xlen_t q : cluster) {
          pixel_node.emplace_back(q, node);
          node_id_[at(q)] = node;
        }
      } else {
        seen_[i] = true;
        const int type = cls == vasko::kEndPixel ? vasko::kEndNode : vasko::kIsolatedNode;
        const R_xlen_t node = add_node(type, p);
        pixel_node.emplace_back(p, node);
        node_id_[i] = node;
      }
    }
    std::sort(pixel_node.begin(), pixel_node.end());
    for (const auto& pn : pixel_node) {
      graph_.node_pixel.push_back(pn.first);
      graph_.node_of_pixel.push_back(pn.second);
    }
  }

  void start_branch(R_xlen_t from, R_xlen_t first_pixel, int direction) {
    graph_.branch_from.push_back(from);
    graph_.branch_to.push_back(-1);
    graph_.branch_steps.push_back({});
    graph_.path_start.push_back(static_cast<R_xlen_t>(graph_.path.size()));
    graph_.path.push_back(first_pixel);
    branch_key_.push_back(BranchKey{first_pixel, direction});
  }

  void step(int direction, R_xlen_t to_pixel) {
    ++graph_.branch_steps.back()[around_.kind(direction)];
    graph_.path.push_back(to_pixel);
  }

  // From a node pixel in direction k: along path pixels to the next node.
  void trace_branches() {
    for (std::size_t i = 0; i < graph_.node_pixel.size(); ++i) {
      const R_xlen_t p = graph_.node_pixel[i];
      const R_xlen_t node = graph_.node_of_pixel[i];
      const LinkMask around = links(p);
      for (int k = 0; k < around_.count(); ++k) {
        if (!linked(around, k)) continue;
        const R_xlen_t q = around_.neighbour(p, k);
        const R_xlen_t iq = at(q);
        const R_xlen_t q_node = node_id_[iq];
        if (q_node >= 0) {
          // A link between two nodes is a branch without inner pixels, met
          // from both ends: keep it once. Links inside a cluster are none.
          if (q_node == node || q < p) continue;
          start_branch(node, p, k);
          step(k, q);
          graph_.branch_to.back() = q_node;
          continue;
        }
        if (seen_[iq]) continue;
        start_branch(node, p, k);
        graph_.branch_to.back() = walk(q, k);
      }
    }
  }

  // A path pixel (of index i) has two links, one back the way the walk
  // came in.
  int onward_direction(R_xlen_t i, int came_in) const {
    const LinkMask back = LinkMask{1} << around_.opposite(came_in);
    return lowest_direction(skeleton().links[i] & ~back);
  }

  // Steps onto the path pixel q in direction k and follows the path to the
  // node it reaches, which it returns.
  R_xlen_t walk(R_xlen_t q, int k) {
    for (;;) {
      step(k, q);
      const R_xlen_t iq = at(q);
      const R_xlen_t node = node_id_[iq];
      if (node >= 0) return node;
      seen_[iq] = true;
      k = onward_direction(iq, k);
      q = around_.neighbour(q, k);
    }
  }

  // Path pixels not reached from a node lie on loops without one.
  void trace_loops() {
    std::vector<std::pair<R_xlen_t, R_xlen_t>> anchors;
    for (R_xlen_t i = 0; i < skeleton().count(); ++i) {
      const R_xlen_t p = skeleton().pixels[i];
      if (skeleton().classes[i] != vasko::kPathPixel || seen_[i]) continue;
      const R_xlen_t node = add_node(vasko::kCycleNode, p);
      anchors.emplace_back(p, node);
      seen_[i] = true;
      const int k = lowest_direction(skeleton().links[i]);
      start_branch(node, p, k);
      R_xlen_t q = around_.neighbour(p, k);
      int direction = k;
      for (;;) {
        step(direction, q);
        if (q == p) break;
        const R_xlen_t iq = at(q);
        seen_[iq] = true;
        direction = onward_direction(iq, direction);
        q = around_.neighbour(q, direction);
      }
      graph_.branch_to.back() = node;
    }
    if (anchors.empty()) return;
    std::vector<std::pair<R_xlen_t, R_xlen_t>> merged = std::move(anchors);
    for (std::size_t i = 0; i < graph_.node_pixel.size(); ++i) {
      merged.emplace_back(graph_.node_pixel[i], graph_.node_of_pixel[i]);
    }
    std::sort(merged.begin(), merged.end());
    graph_.node_pixel.resize(merged.size());
    graph_.node_of_pixel.resize(merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
      graph_.node_pixel[i] = merged[i].first;
      graph_.node_of_pixel[i] = merged[i].second;
    }
  }

  // Loop nodes and loop branches were added last: put every node and branch
  // in the order of its first pixel.
  void renumber() {
    const R_xlen_t nodes = graph_.node_count();
    std::vector<R_xlen_t> order(nodes);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](R_xlen_t a, R_xlen_t b) { return node_first_[a] < node_first_[b]; });
    std::vector<R_xlen_t> new_id(nodes);
    for (R_xlen_t i = 0; i < nodes; ++i) new_id[order[i]] = i;
    graph_.node_type = permuted(graph_.node_type, order);
    graph_.node_anchor = permuted(graph_.node_anchor, order);
    graph_.node_size = permuted(graph_.node_size, order);
    for (R_xlen_t& node : graph_.node_of_pixel) node = new_id[node];
    for (R_xlen_t& node : graph_.branch_from) node = new_id[node];
    for (R_xlen_t& node : graph_.branch_to) node = new_id[node];

    const R_xlen_t branches = graph_.branch_count();
    std::vector<R_xlen_t> branch_order(branches);
    std::iota(branch_order.begin(), branch_order.end(), 0);
    std::sort(branch_order.begin(), branch_order.end(),
              [&](R_xlen_t a, R_xlen_t b) { return branch_key_[a] < branch_key_[b]; });
    graph_.path_start.push_back(static_cast<R_xlen_t>(graph_.path.size()));
    std::vector<R_xlen_t> path;
    path.reserve(graph_.path.size());
    std::vector<R_xlen_t> path_start{0};
    for (R_xlen_t b : branch_order) {
      path.insert(path.end(), graph_.path.begin() + graph_.path_start[b],
                  graph_.path.begin() + graph_.path_start[b + 1]);
      path_start.push_back(static_cast<R_xlen_t>(path.size()));
    }
    graph_.path = std::move(path);
    graph_.path_start = std::move(path_start);
    graph_.branch_from = permuted(graph_.branch_from, branch_order);
    graph_.branch_to = permuted(graph_.branch_to, branch_order);
    graph_.branch_steps = permuted(graph_.branch_steps, branch_order);
  }

  template <typename V>
  static std::vector<V> permuted(const std::vector<V>& values,
                                 const std::vector<R_xlen_t>& order) {
    std::vector<V> out;
    out.reserve(values.size());
    for (R_xlen_t i : order) out.push_back(values[i]);
    return out;
  }

  void count_degrees() {
    graph_.node_degree.assign(graph_.node_count(), 0);
    graph_.branch_type.assign(graph_.branch_count(), 0);
    for (R_xlen_t b = 0; b < graph_.branch_count(); ++b) {
      const R_xlen_t from = graph_.branch_from[b], to = graph_.branch_to[b];
      ++graph_.node_degree[from];
      ++graph_.node_degree[to];
      graph_.branch_type[b] = branch_type_of(graph_.node_type[from], graph_.node_type[to]);
    }
  }

  static int branch_type_of(int from, int to) {
    if (from == vasko::kCycleNode) return vasko::kCycle;
    const int ends = (from == vasko::kEndNode) + (to == vasko::kEndNode);
    if (ends == 2) return vasko::kEndEnd;
    if (ends == 1) return vasko::kEndJunction;
    return vasko::kJunctionJunction;
  }

  vasko::Neighbourhood around_;
  SkeletonGraph graph_;
  // Per skeleton pixel: whether a walk or a cluster took it, and its node
  // (-1 for a path pixel) in the order the nodes were found.
  std::vector<bool> seen_;
  std::vector<R_xlen_t> node_id_;
  std::vector<R_xlen_t> node_first_;
  std::vector<BranchKey> branch_key_;
};

}  // namespace

namespace vasko {

R_xlen_t SkeletonGraph::node_at(R_xlen_t offset) const {
  const auto it = std::lower_bound(node_pixel.begin(), node_pixel.end(), offset);
  if (it == node_pixel.end() || *it != offset) return -1;
  return node_of_pixel[it - node_pixel.begin()];
}

double SkeletonGraph::branch_length(R_xlen_t b, const PixelSpacing& spacing) const {
  return branch_length(b, kind_lengths(spacing));
}

// Axial steps first, then diagonal ones in the order of the kinds; in a
// plane the terms of the other kinds are exact zeros.
double SkeletonGraph::branch_length(R_xlen_t b,
                                    const std::array<double, kStepKinds>& lengths) const {
  const std::array<R_xlen_t, kStepKinds>& n = branch_steps[b];
  const double axial = static_cast<double>(n[kRowStep]) * lengths[kRowStep] +
                       static_cast<double>(n[kColStep]) * lengths[kColStep] +
                       static_cast<double>(n[kSliceStep]) * lengths[kSliceStep];
  double length = axial;
  for (int kind = kRowColStep; kind < kStepKinds; ++kind) {
    length += lengths[kind] * static_cast<double>(n[kind]);
  }
  return length;
}

std::vector<R_xlen_t> SkeletonGraph::node_components(R_xlen_t* count) const {
  // Union-find over the branches; a component is numbered by its first node.
  std::vector<R_xlen_t> parent(node_count());
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&parent](R_xlen_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (R_xlen_t b = 0; b < branch_count(); ++b) {
    const R_xlen_t a = root(branch_from[b]), c = root(branch_to[b]);
    if (a != c) parent[std::max(a, c)] = std::min(a, c);
  }
  std::vector<R_xlen_t> component(node_count(), -1);
  R_xlen_t next = 0;
  for (R_xlen_t i = 0; i < node_count(); ++i) {
    const R_xlen_t r = root(i);
    if (component[r] < 0) component[r] = next++;
    component[i] = component[r];
  }
  if (count != nullptr) *count = next;
  return component;
}

template <typename T>
SkeletonGraph build_skeleton_graph(const T* data, const ImageShape& shape) {
  return GraphBuilder<T>(data, shape).build();
}

template SkeletonGraph build_skeleton_graph<int>(const int*, const ImageShape&);
template SkeletonGraph build_skeleton_graph<Rbyte>(const Rbyte*, const ImageShape&);
template SkeletonGraph build_skeleton_graph<double>(const double*, const ImageShape&);

}  // namespace vasko
