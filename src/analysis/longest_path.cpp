// The longest shortest path of every skeleton: over all pairs of nodes of a
// connected component, the largest distance along the branches, where a
// branch weighs its length.
//
// A component that is a tree (one branch fewer than nodes) takes two sweeps:
// the node farthest from any node is an end of a longest path, and the node
// farthest from that one is the other end. Any other component takes a
// shortest-path search (Dijkstra) from each of its nodes that is not an end
// point, so its cost grows as nodes x branches; skeletons of shapes with
// many holes pay it.
#include "binding/routines.h"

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

  Rcpp::List solve() {
    const R_xlen_t skeletons = static_cast<R_xlen_t>(members_.size());
    Rcpp::NumericVector length(skeletons), from(skeletons), to(skeletons);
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
        longest = search_every_source(nodes, &a, &c);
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
      if (first.distance > longest) {
        longest = first.distance;
        *a = source;
        *c = first.node;
      }
      for (R_xlen_t e = start_[source]; e < start_[source + 1]; ++e) {
        const Neighbour& end = neighbours_[e];
        if (start_[end.node + 1] - start_[end.node] != 1) continue;
        const Farthest& far = first.node != end.node ? first : second;
        if (end.length + far.distance > longest) {
          longest = end.length + far.distance;
          *a = end.node;
          *c = far.node;
        }
      }
    }
    return longest;
  }

  R_xlen_t nodes_;
  std::vector<double> distance_;
  std::vector<R_xlen_t> start_;
  std::vector<Neighbour> neighbours_;
  std::vector<std::vector<R_xlen_t>> members_;
  std::vector<R_xlen_t> branch_count_;
};

}  // namespace

// Per skeleton (1, 2, ... as `node_skeleton` numbers them): the length of
// its longest shortest path and the 1-based numbers of the nodes at its
// ends, the lower first. A skeleton of one node has length 0 at that node.
Rcpp::List longest_shortest_paths_cpp(Rcpp::NumericVector from, Rcpp::NumericVector to,
                                      Rcpp::NumericVector length,
                                      Rcpp::NumericVector node_skeleton) {
  return LongestPaths(from, to, length, node_skeleton).solve();
}
