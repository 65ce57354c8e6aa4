// The longest shortest path of every skeleton: over all pairs of nodes of a
// connected component, the largest distance along the branches, where a
// branch weighs its length.
//
// A component that is a tree (one branch fewer than nodes) takes two sweeps:
// the node farthest from any node is an end of a longest path, and the node
// farthest from that one is the other end. Any other component takes
// shortest-path searches (Dijkstra) from the nodes that are not end points.
// Searching from every one of them costs nodes x branches, and is kept as
// the literal form for the tests; the bounded search keeps bounds on every
// node's eccentricity from the searches made so far and searches only from
// nodes whose upper bound still reaches the longest path found, which on
// skeletons leaves a few dozen searches. Both give the same length and the same pair of nodes, bit for
// bit: the bounded search repeats the exhaustive one's arithmetic at every
// node it searches from, and proves every other node short of the result.
#include "analysis/longest_path.h"

#include "binding/routines.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace {

struct Neighbour {
  R_xlen_t node;
  double length;
};

struct Farthest {
  R_xlen_t node;
  double distance;
};

class LongestPaths {
 public:
  LongestPaths(const Rcpp::NumericVector& from, const Rcpp::NumericVector& to,
               const Rcpp::NumericVector& length, const Rcpp::NumericVector& node_skeleton)
      : nodes_(node_skeleton.size()), distance_(nodes_, R_PosInf) {
    check_arguments(from, to, length, node_skeleton);
    std::vector<R_xlen_t> degree(nodes_, 0);
    const R_xlen_t branches = from.size();
    for (R_xlen_t b = 0; b < branches; ++b) {
      ++degree[node_index(from[b])];
      ++degree[node_index(to[b])];
    }
    start_.assign(nodes_ + 1, 0);
    for (R_xlen_t i = 0; i < nodes_; ++i) start_[i + 1] = start_[i] + degree[i];
    neighbours_.resize(start_[nodes_]);
    std::vector<R_xlen_t> filled(start_.begin(), start_.end() - 1);
    for (R_xlen_t b = 0; b < branches; ++b) {
      const R_xlen_t a = node_index(from[b]), c = node_index(to[b]);
      neighbours_[filled[a]++] = Neighbour{c, length[b]};
      neighbours_[filled[c]++] = Neighbour{a, length[b]};
    }
    R_xlen_t skeletons = 0;
    for (R_xlen_t i = 0; i < nodes_; ++i) {
      skeletons = std::max(skeletons, static_cast<R_xlen_t>(node_skeleton[i]));
    }
    members_.resize(skeletons);
    branch_count_.assign(skeletons, 0);
    for (R_xlen_t i = 0; i < nodes_; ++i) {
      members_[static_cast<R_xlen_t>(node_skeleton[i]) - 1].push_back(i);
    }
    for (R_xlen_t b = 0; b < branches; ++b) {
      ++branch_count_[static_cast<R_xlen_t>(node_skeleton[node_index(from[b])]) - 1];
    }
  }

  Rcpp::List solve(bool exhaustive) {
    const R_xlen_t skeletons = static_cast<R_xlen_t>(members_.size());
    Rcpp::NumericVector length(skeletons), from(skeletons), to(skeletons);
    if (!exhaustive) prepare_bounds();
    for (R_xlen_t k = 0; k < skeletons; ++k) {
      const std::vector<R_xlen_t>& nodes = members_[k];
      if (nodes.empty()) {
        length[k] = from[k] = to[k] = NA_REAL;
        continue;
      }
      R_xlen_t a = nodes.front(), c = nodes.front();
      double longest = 0;
      if (branch_count_[k] + 1 == static_cast<R_xlen_t>(nodes.size())) {
        a = sweep_tree(nodes.front(), nodes).node;
        const Farthest far = sweep_tree(a, nodes);
        c = far.node;
        longest = far.distance;
      } else {
        longest = exhaustive ? search_every_source(nodes, &a, &c)
                             : search_bounded(nodes, &a, &c);
      }
      length[k] = longest;
      from[k] = static_cast<double>(std::min(a, c) + 1);
      to[k] = static_cast<double>(std::max(a, c) + 1);
    }
    return Rcpp::List::create(Rcpp::Named("length") = length, Rcpp::Named("from") = from,
                              Rcpp::Named("to") = to);
  }

 private:
  static void check_arguments(const Rcpp::NumericVector& from, const Rcpp::NumericVector& to,
                              const Rcpp::NumericVector& length,
                              const Rcpp::NumericVector& node_skeleton) {
    if (from.size() != to.size() || from.size() != length.size()) {
      Rcpp::stop("`from`, `to` and `length` must have one value per branch.");
    }
    const double nodes = static_cast<double>(node_skeleton.size());
    for (R_xlen_t b = 0; b < from.size(); ++b) {
      const bool ok = from[b] >= 1 && from[b] <= nodes && to[b] >= 1 && to[b] <= nodes &&
                      from[b] == std::floor(from[b]) && to[b] == std::floor(to[b]) &&
                      length[b] >= 0 && std::isfinite(length[b]);
      if (!ok) Rcpp::stop("Branch %d has a bad node number or length.", static_cast<int>(b + 1));
    }
    for (R_xlen_t i = 0; i < node_skeleton.size(); ++i) {
      const double k = node_skeleton[i];
      if (!(k >= 1 && k <= nodes && k == std::floor(k))) {
        Rcpp::stop("Node %d has a bad skeleton number.", static_cast<int>(i + 1));
      }
    }
  }

  static R_xlen_t node_index(double one_based) { return static_cast<R_xlen_t>(one_based) - 1; }

  void reset(const std::vector<R_xlen_t>& nodes) {
    for (R_xlen_t i : nodes) distance_[i] = R_PosInf;
  }

  // The farthest node of `nodes` from `source`, the lowest number on a tie.
  Farthest farthest(R_xlen_t source, const std::vector<R_xlen_t>& nodes) const {
    Farthest best{source, 0};
    for (R_xlen_t i : nodes) {
      if (distance_[i] > best.distance) best = Farthest{i, distance_[i]};
    }
    return best;
  }

  // In a tree every node is reached along one path only.
  Farthest sweep_tree(R_xlen_t source, const std::vector<R_xlen_t>& nodes) {
    reset(nodes);
    distance_[source] = 0;
    std::vector<R_xlen_t> stack{source};
    while (!stack.empty()) {
      const R_xlen_t x = stack.back();
      stack.pop_back();
      for (R_xlen_t e = start_[x]; e < start_[x + 1]; ++e) {
        const Neighbour& y = neighbours_[e];
        if (distance_[y.node] != R_PosInf) continue;
        distance_[y.node] = distance_[x] + y.length;
        stack.push_back(y.node);
      }
    }
    return farthest(source, nodes);
  }

  void dijkstra(R_xlen_t source, const std::vector<R_xlen_t>& nodes) {
    reset(nodes);
    using Entry = std::pair<double, R_xlen_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    distance_[source] = 0;
    queue.emplace(0.0, source);
    while (!queue.empty()) {
      const Entry top = queue.top();
      queue.pop();
      if (top.first > distance_[top.second]) continue;
      for (R_xlen_t e = start_[top.second]; e < start_[top.second + 1]; ++e) {
        const Neighbour& y = neighbours_[e];
        const double d = top.first + y.length;
        if (d < distance_[y.node]) {
          distance_[y.node] = d;
          queue.emplace(d, y.node);
        }
      }
    }
  }

  // An end point hangs on one branch of length l to its neighbour c, so its
  // distance to any other node t is l + d(c, t): only the nodes that are
  // not end points need a search of their own. From each such c, a pair is
  // either (c, t), or (e, t) for an end point e on c and t != e, the
  // farthest such t being the farthest or the second farthest from c.
  double search_every_source(const std::vector<R_xlen_t>& nodes, R_xlen_t* a, R_xlen_t* c) {
    double longest = 0;
    std::size_t searched = 0;
    for (R_xlen_t source : nodes) {
      if (start_[source + 1] - start_[source] == 1) continue;
      if (++searched % 256 == 0) Rcpp::checkUserInterrupt();
      dijkstra(source, nodes);
      // The first pair that reaches the longest length wins, as in a scan
      // of every pair in this order.
      R_xlen_t from = source, to = source;
      double eccentricity = 0;
      const double through = best_from(source, nodes, &from, &to, &eccentricity);
      if (through > longest) {
        longest = through;
        *a = from;
        *c = to;
      }
    }
    return longest;
  }

  R_xlen_t degree(R_xlen_t node) const { return start_[node + 1] - start_[node]; }

  // The farthest and the second farthest node of `nodes` from `source` after
  // a search from it, the lowest number on a tie, and the longest path
  // through `source` that the exhaustive search takes from there: to the
  // farthest node, or from an end point on `source` to the farthest node
  // other than that end point. The first pair in that order wins a tie.
  double best_from(R_xlen_t source, const std::vector<R_xlen_t>& nodes, R_xlen_t* a,
                   R_xlen_t* c, double* eccentricity) const {
    Farthest first{source, 0}, second{source, 0};
    for (R_xlen_t t : nodes) {
      const double d = distance_[t];
      if (d > first.distance) {
        second = first;
        first = Farthest{t, d};
      } else if (d > second.distance) {
        second = Farthest{t, d};
      }
    }
    *eccentricity = first.distance;
    double longest = 0;
    if (first.distance > longest) {
      longest = first.distance;
      *a = source;
      *c = first.node;
    }
    for (R_xlen_t e = start_[source]; e < start_[source + 1]; ++e) {
      const Neighbour& end = neighbours_[e];
      if (degree(end.node) != 1) continue;
      const Farthest& far = first.node != end.node ? first : second;
      if (end.length + far.distance > longest) {
        longest = end.length + far.distance;
        *a = end.node;
        *c = far.node;
      }
    }
    return longest;
  }

  // The longest branch to an end point on each node, and the margin by
  // which an upper bound is widened: a sum of k lengths in floating point
  // is within k ulps (relative) of the exact sum, and a path has fewer
  // branches than the graph, so widening by 16 ulps per branch covers the
  // rounding of every sum the bounds and the searches make.
  void prepare_bounds() {
    longest_end_.assign(nodes_, 0);
    upper_.assign(nodes_, R_PosInf);
    lower_.assign(nodes_, 0);
    for (R_xlen_t x = 0; x < nodes_; ++x) {
      for (R_xlen_t e = start_[x]; e < start_[x + 1]; ++e) {
        const Neighbour& y = neighbours_[e];
        if (degree(y.node) == 1 && y.length > longest_end_[x]) longest_end_[x] = y.length;
      }
    }
    const double branches = static_cast<double>(neighbours_.size()) / 2;
    widening_ = 1 + 16 * (branches + 4) * std::ldexp(1.0, -52);

    double shortest = R_PosInf, longest = 0, total = 0;
    for (const Neighbour& y : neighbours_) {
      shortest = std::min(shortest, y.length);
      longest = std::max(longest, y.length);
      total += y.length;
    }
    // Buckets of half the shortest branch; a heap where lengths of 0, or
    // lengths too far apart or too long for exact bucket numbers, rule
    // them out.
    bucket_width_ = 0;
    if (shortest > 0 && std::isfinite(total)) {
      const double width = shortest / 2;
      const double span = longest / width, reach = total / width;
      if (span < 1e6 && reach < 1e15) {
        bucket_width_ = width;
        ring_.assign(static_cast<std::size_t>(span) + 3, std::vector<R_xlen_t>());
        done_.assign(nodes_, 0);
      }
    }
  }

  // Dijkstra's search with a ring of buckets of width w, at most half the
  // shortest branch (Dial's buckets, as Dinitz uses them for real lengths):
  // a node reached from bucket k lies at least 2 w further, in bucket k + 1
  // or later, so no node of a bucket can shorten another of the same bucket
  // and every node is final when its bucket comes up. The distances are
  // those of the heap search bit for bit: each is the least of d(x) + l
  // over its neighbours x, and the order in which nodes of one bucket are
  // settled changes none of these sums. An end point is reached from its
  // one neighbour only: its distance is final at once and it never enters
  // a bucket.
  void bucket_search(R_xlen_t source, const std::vector<R_xlen_t>& nodes) {
    reset(nodes);
    if (++stamp_ == 0) {
      std::fill(done_.begin(), done_.end(), 0);
      stamp_ = 1;
    }
    const double per_width = 1 / bucket_width_;
    const std::size_t ring = ring_.size();
    distance_[source] = 0;
    ring_[0].push_back(source);
    std::size_t pending = 1, current = 0;
    while (pending > 0) {
      std::vector<R_xlen_t>& bucket = ring_[current % ring];
      for (std::size_t i = 0; i < bucket.size(); ++i) {
        const R_xlen_t x = bucket[i];
        --pending;
        if (done_[x] == stamp_) continue;
        done_[x] = stamp_;
        const double dx = distance_[x];
        for (R_xlen_t e = start_[x]; e < start_[x + 1]; ++e) {
          const Neighbour& y = neighbours_[e];
          const double d = dx + y.length;
          if (!(d < distance_[y.node])) continue;
          distance_[y.node] = d;
          if (degree(y.node) == 1) continue;
          const std::size_t k = std::max(current + 1, static_cast<std::size_t>(d * per_width));
          ring_[k % ring].push_back(y.node);
          ++pending;
        }
      }
      bucket.clear();
      ++current;
    }
  }

  // The exhaustive search's result from a few sources. A path from a source
  // s (not an end point) is at most e(s) + d(s, w) + ecc(w) for any node w
  // searched from, where e(s) is its longest branch to an end point: s is
  // skipped once that bound, widened for rounding, is below the longest path
  // found. Every node whose path could reach it is searched, ties included,
  // so the lowest such node gives the exhaustive search's pair. Sources
  // alternate between the largest upper bound (far from the searched ones)
  // and the smallest lower bound (central), which tightens the bounds of
  // the far and of the central nodes in turn.
  double search_bounded(const std::vector<R_xlen_t>& nodes, R_xlen_t* a, R_xlen_t* c) {
    std::vector<R_xlen_t> candidates;
    for (R_xlen_t x : nodes) {
      if (degree(x) == 1) continue;
      upper_[x] = R_PosInf;
      lower_[x] = 0;
      candidates.push_back(x);
    }
    struct Found {
      R_xlen_t source, a, c;
      double length;
    };
    std::vector<Found> found;
    double longest = 0;
    bool pick_far = true;
    std::size_t searched = 0;
    while (!candidates.empty()) {
      if (++searched % 256 == 0) Rcpp::checkUserInterrupt();
      R_xlen_t source = candidates.front();
      for (R_xlen_t x : candidates) {
        const bool better = pick_far ? upper_[x] > upper_[source] : lower_[x] < lower_[source];
        if (better) source = x;
      }
      pick_far = !pick_far;
      if (bucket_width_ > 0) {
        bucket_search(source, nodes);
      } else {
        dijkstra(source, nodes);
      }
      Found f{source, source, source, 0};
      double eccentricity = 0;
      f.length = best_from(source, nodes, &f.a, &f.c, &eccentricity);
      found.push_back(f);
      if (f.length > longest) longest = f.length;
      std::size_t kept = 0;
      for (R_xlen_t x : candidates) {
        if (x == source) continue;
        const double d = distance_[x];
        const double bound = (longest_end_[x] + d + eccentricity) * widening_;
        if (bound < upper_[x]) upper_[x] = bound;
        const double low = std::max(d, eccentricity - d);
        if (low > lower_[x]) lower_[x] = low;
        if (upper_[x] >= longest) candidates[kept++] = x;
      }
      candidates.resize(kept);
    }
    if (!(longest > 0)) return 0;
    const Found* first = nullptr;
    for (const Found& f : found) {
      if (f.length == longest && (first == nullptr || f.source < first->source)) first = &f;
    }
    *a = first->a;
    *c = first->c;
    return longest;
  }

  R_xlen_t nodes_;
  std::vector<double> distance_;
  std::vector<R_xlen_t> start_;
  std::vector<Neighbour> neighbours_;
  std::vector<std::vector<R_xlen_t>> members_;
  std::vector<R_xlen_t> branch_count_;
  std::vector<double> longest_end_, upper_, lower_;
  double widening_ = 1;
  double bucket_width_ = 0;
  std::vector<std::vector<R_xlen_t>> ring_;
  std::vector<unsigned> done_;
  unsigned stamp_ = 0;
};

}  // namespace

// The search from every source, kept as the literal form of the bounded one
// for the tests.
Rcpp::List longest_shortest_paths_cpp(Rcpp::NumericVector from, Rcpp::NumericVector to,
                                      Rcpp::NumericVector length,
                                      Rcpp::NumericVector node_skeleton) {
  return LongestPaths(from, to, length, node_skeleton).solve(true);
}

namespace vasko {

Rcpp::List longest_shortest_paths(const Rcpp::NumericVector& from, const Rcpp::NumericVector& to,
                                  const Rcpp::NumericVector& length,
                                  const Rcpp::NumericVector& node_skeleton) {
  return LongestPaths(from, to, length, node_skeleton).solve(false);
}

}  // namespace vasko
