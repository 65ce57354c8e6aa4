// The graph of a skeleton as R's tables: nodes, branches and paths, each a
// named list of finished columns that the R side only wraps. The branch
// table's columns, their names and their order come from `branch_measures`
// below: a new measure is one row there (and a field of BranchFacts when it
// needs one). `distance` is either the shape of `image` or empty; mean,
// minimum and maximum run over a branch's pixels, end nodes' pixels
// included, each pixel once.
#include "analysis/skeleton_graph.h"

#include "binding/routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using vasko::PixelSpacing;
using vasko::SkeletonGraph;
using vasko::branch_type_names;
using vasko::node_type_names;

// What the measures read of one branch; rows and columns are 1-based.
struct BranchFacts {
  R_xlen_t number = 0;  // 1-based
  double skeleton = 0, from = 0, to = 0;
  int type = 0;
  double length = 0, pixels = 0;
  int from_row = 0, from_col = 0, to_row = 0, to_col = 0;
  double mean_distance = NA_REAL, min_distance = NA_REAL, max_distance = NA_REAL;
};

// The straight distance between the two end pixels. A loop leaves its node
// and comes back to it, maybe on another pixel of a junction: it has no
// straight distance to speak of.
double euclidean_distance(const BranchFacts& b, const PixelSpacing& spacing) {
  if (b.from == b.to) return 0;
  const double rows = static_cast<double>(b.to_row - b.from_row) * spacing.row;
  const double cols = static_cast<double>(b.to_col - b.from_col) * spacing.col;
  return std::sqrt(rows * rows + cols * cols);
}

enum class Column { kNumber, kPixelIndex, kBranchType };

struct BranchMeasure {
  const char* name;
  Column kind;
  double (*value)(const BranchFacts&, const PixelSpacing&);
};

// The columns of the branch table, in order.
const BranchMeasure branch_measures[] = {
    {"branch", Column::kNumber,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.number); }},
    {"skeleton", Column::kNumber, [](const BranchFacts& b, const PixelSpacing&) { return b.skeleton; }},
    {"from", Column::kNumber, [](const BranchFacts& b, const PixelSpacing&) { return b.from; }},
    {"to", Column::kNumber, [](const BranchFacts& b, const PixelSpacing&) { return b.to; }},
    {"type", Column::kBranchType,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.type); }},
    {"length", Column::kNumber, [](const BranchFacts& b, const PixelSpacing&) { return b.length; }},
    {"euclidean_distance", Column::kNumber, euclidean_distance},
    {"tortuosity", Column::kNumber,
     [](const BranchFacts& b, const PixelSpacing& s) {
       const double straight = euclidean_distance(b, s);
       return straight > 0 ? b.length / straight : NA_REAL;
     }},
    {"pixels", Column::kNumber, [](const BranchFacts& b, const PixelSpacing&) { return b.pixels; }},
    {"from_row", Column::kPixelIndex,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.from_row); }},
    {"from_col", Column::kPixelIndex,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.from_col); }},
    {"to_row", Column::kPixelIndex,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.to_row); }},
    {"to_col", Column::kPixelIndex,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.to_col); }},
    {"mean_distance", Column::kNumber,
     [](const BranchFacts& b, const PixelSpacing&) { return b.mean_distance; }},
    {"min_distance", Column::kNumber,
     [](const BranchFacts& b, const PixelSpacing&) { return b.min_distance; }},
    {"max_distance", Column::kNumber,
     [](const BranchFacts& b, const PixelSpacing&) { return b.max_distance; }},
};

// Integer codes 1, 2, ... as an R factor with the given levels.
template <size_t n>
Rcpp::IntegerVector as_factor(Rcpp::IntegerVector codes, const char* const (&levels)[n]) {
  Rcpp::CharacterVector names(n);
  for (size_t k = 0; k < n; ++k) names[k] = levels[k];
  codes.attr("levels") = names;
  codes.attr("class") = "factor";
  return codes;
}

// Branch b's facts but for its skeleton, number and length.
BranchFacts branch_facts(const SkeletonGraph& graph, R_xlen_t b, R_xlen_t nrow,
                         const vasko::CheckedDistance& distances, bool has_distance) {
  BranchFacts facts;
  facts.number = b + 1;
  facts.from = static_cast<double>(graph.branch_from[b] + 1);
  facts.to = static_cast<double>(graph.branch_to[b] + 1);
  facts.type = graph.branch_type[b];
  const R_xlen_t first = graph.path_start[b], end = graph.path_start[b + 1];
  facts.from_row = static_cast<int>(graph.path[first] % nrow) + 1;
  facts.from_col = static_cast<int>(graph.path[first] / nrow) + 1;
  facts.to_row = static_cast<int>(graph.path[end - 1] % nrow) + 1;
  facts.to_col = static_cast<int>(graph.path[end - 1] / nrow) + 1;
  // A loop back to the pixel it left counts that pixel once.
  const bool closed = end - first > 1 && graph.path[first] == graph.path[end - 1];
  const R_xlen_t distinct_end = closed ? end - 1 : end;
  facts.pixels = static_cast<double>(distinct_end - first);
  if (!has_distance) return facts;
  double sum = 0, lowest = R_PosInf, highest = R_NegInf;
  for (R_xlen_t s = first; s < distinct_end; ++s) {
    const double d = distances.get(graph.path[s]);
    sum += d;
    // An NA or NaN on the branch makes the extremes NA, as it does the mean.
    if (!std::isnan(lowest) && (std::isnan(d) || d < lowest)) lowest = d;
    if (!std::isnan(highest) && (std::isnan(d) || d > highest)) highest = d;
  }
  facts.mean_distance = sum / static_cast<double>(distinct_end - first);
  facts.min_distance = lowest;
  facts.max_distance = highest;
  return facts;
}

// Every branch's pixels in order: branch, step, row and column.
struct PathColumns {
  Rcpp::NumericVector branch, step;
  Rcpp::IntegerVector row, col;
};

PathColumns path_columns(const SkeletonGraph& graph, R_xlen_t nrow) {
  const R_xlen_t steps = static_cast<R_xlen_t>(graph.path.size());
  PathColumns out{Rcpp::NumericVector(steps), Rcpp::NumericVector(steps),
                  Rcpp::IntegerVector(steps), Rcpp::IntegerVector(steps)};
  for (R_xlen_t b = 0; b < graph.branch_count(); ++b) {
    const R_xlen_t first = graph.path_start[b], end = graph.path_start[b + 1];
    for (R_xlen_t s = first; s < end; ++s) {
      out.branch[s] = static_cast<double>(b + 1);
      out.step[s] = static_cast<double>(s - first + 1);
      out.row[s] = static_cast<int>(graph.path[s] % nrow) + 1;
      out.col[s] = static_cast<int>(graph.path[s] / nrow) + 1;
    }
  }
  return out;
}

struct NodeColumns {
  Rcpp::IntegerVector row, col, type;
  Rcpp::NumericVector pixels, degree;
};

NodeColumns node_columns(const SkeletonGraph& graph, R_xlen_t nrow) {
  const R_xlen_t nodes = graph.node_count();
  NodeColumns out{Rcpp::IntegerVector(nodes), Rcpp::IntegerVector(nodes),
                  Rcpp::IntegerVector(nodes), Rcpp::NumericVector(nodes),
                  Rcpp::NumericVector(nodes)};
  for (R_xlen_t i = 0; i < nodes; ++i) {
    out.row[i] = static_cast<int>(graph.node_anchor[i] % nrow) + 1;
    out.col[i] = static_cast<int>(graph.node_anchor[i] / nrow) + 1;
    out.type[i] = graph.node_type[i];
    out.pixels[i] = static_cast<double>(graph.node_size[i]);
    out.degree[i] = static_cast<double>(graph.node_degree[i]);
  }
  return out;
}

bool distance_fits(const vasko::CheckedImage& input, const DistanceMatrix& distance) {
  return distance.nrow() == input.nrow() && distance.ncol() == input.ncol() && input.size() > 0;
}

}  // namespace

// The graph as plain vectors in unit spacing, the fields this door has
// always returned.
Rcpp::List skeleton_graph_cpp(ImageMatrix image, DistanceMatrix distance) {
  vasko::CheckedImage input(image);
  const SkeletonGraph graph = vasko::build_skeleton_graph(input);
  const R_xlen_t nrow = input.nrow();
  const bool has_distance = distance_fits(input, distance);
  vasko::CheckedDistance distances(distance);
  const NodeColumns nodes = node_columns(graph, nrow);
  const R_xlen_t branches = graph.branch_count();
  Rcpp::NumericVector from(branches), to(branches), length(branches), pixels(branches);
  Rcpp::NumericVector mean_distance(branches), min_distance(branches);
  Rcpp::IntegerVector branch_type(branches);
  for (R_xlen_t b = 0; b < branches; ++b) {
    const BranchFacts facts = branch_facts(graph, b, nrow, distances, has_distance);
    from[b] = facts.from;
    to[b] = facts.to;
    branch_type[b] = facts.type;
    length[b] = graph.branch_length(b, PixelSpacing());
    pixels[b] = facts.pixels;
    mean_distance[b] = facts.mean_distance;
    min_distance[b] = facts.min_distance;
  }
  const PathColumns paths = path_columns(graph, nrow);
  return Rcpp::List::create(
      Rcpp::Named("node_row") = nodes.row, Rcpp::Named("node_col") = nodes.col,
      Rcpp::Named("node_type") = nodes.type, Rcpp::Named("node_pixels") = nodes.pixels,
      Rcpp::Named("node_degree") = nodes.degree, Rcpp::Named("from") = from,
      Rcpp::Named("to") = to, Rcpp::Named("branch_type") = branch_type,
      Rcpp::Named("length") = length, Rcpp::Named("pixels") = pixels,
      Rcpp::Named("mean_distance") = mean_distance,
      Rcpp::Named("min_distance") = min_distance,
      Rcpp::Named("path_branch") = paths.branch, Rcpp::Named("path_step") = paths.step,
      Rcpp::Named("path_row") = paths.row, Rcpp::Named("path_col") = paths.col);
}

namespace {

// The finished tables: list(nodes, branches, paths), each a named list of
// columns, lengths in the unit of `spacing`; with `with_classes` also the
// pixel classes of skeleton_classes_cpp(), found on the way.
Rcpp::List graph_tables(ImageMatrix image, DistanceMatrix distance, const PixelSpacing& pixel,
                        bool with_classes) {
  vasko::CheckedImage input(image);
  const SkeletonGraph graph = vasko::build_skeleton_graph(input);
  const R_xlen_t nrow = input.nrow();
  const bool has_distance = distance_fits(input, distance);
  vasko::CheckedDistance distances(distance);

  const R_xlen_t node_count = graph.node_count();
  R_xlen_t components = 0;
  const std::vector<R_xlen_t> component = graph.node_components(&components);
  Rcpp::NumericVector node_number(node_count), node_skeleton(node_count);
  for (R_xlen_t i = 0; i < node_count; ++i) {
    node_number[i] = static_cast<double>(i + 1);
    node_skeleton[i] = static_cast<double>(component[i] + 1);
  }
  const NodeColumns nodes = node_columns(graph, nrow);
  Rcpp::List node_table = Rcpp::List::create(
      Rcpp::Named("node") = node_number, Rcpp::Named("skeleton") = node_skeleton,
      Rcpp::Named("row") = nodes.row, Rcpp::Named("col") = nodes.col,
      Rcpp::Named("type") = as_factor(nodes.type, node_type_names),
      Rcpp::Named("pixels") = nodes.pixels, Rcpp::Named("degree") = nodes.degree);

  const R_xlen_t branches = graph.branch_count();
  std::vector<BranchFacts> facts(branches);
  for (R_xlen_t b = 0; b < branches; ++b) {
    facts[b] = branch_facts(graph, b, nrow, distances, has_distance);
    facts[b].skeleton = node_skeleton[graph.branch_from[b]];
    facts[b].length = graph.branch_length(b, pixel);
  }
  const size_t measures = sizeof(branch_measures) / sizeof(branch_measures[0]);
  Rcpp::List branch_table(measures);
  Rcpp::CharacterVector branch_names(measures);
  for (size_t m = 0; m < measures; ++m) {
    const BranchMeasure& measure = branch_measures[m];
    branch_names[m] = measure.name;
    if (measure.kind == Column::kNumber) {
      Rcpp::NumericVector column(branches);
      for (R_xlen_t b = 0; b < branches; ++b) column[b] = measure.value(facts[b], pixel);
      branch_table[m] = column;
      continue;
    }
    Rcpp::IntegerVector column(branches);
    for (R_xlen_t b = 0; b < branches; ++b) {
      column[b] = static_cast<int>(measure.value(facts[b], pixel));
    }
    branch_table[m] = measure.kind == Column::kBranchType
                          ? as_factor(column, branch_type_names)
                          : column;
  }
  branch_table.attr("names") = branch_names;

  const PathColumns paths = path_columns(graph, nrow);
  const R_xlen_t steps = paths.row.size();
  Rcpp::NumericVector y(steps), x(steps);
  for (R_xlen_t s = 0; s < steps; ++s) {
    y[s] = static_cast<double>(paths.row[s] - 1) * pixel.row;
    x[s] = static_cast<double>(paths.col[s] - 1) * pixel.col;
  }
  Rcpp::List path_table = Rcpp::List::create(
      Rcpp::Named("branch") = paths.branch, Rcpp::Named("step") = paths.step,
      Rcpp::Named("row") = paths.row, Rcpp::Named("col") = paths.col, Rcpp::Named("y") = y,
      Rcpp::Named("x") = x);
  Rcpp::List tables = Rcpp::List::create(Rcpp::Named("nodes") = node_table,
                                         Rcpp::Named("branches") = branch_table,
                                         Rcpp::Named("paths") = path_table);
  if (!with_classes) return tables;
  ImageMatrix classes(input.nrow(), input.ncol());
  std::copy(graph.skeleton.classes.begin(), graph.skeleton.classes.end(), classes.begin());
  tables["classes"] = classes;
  return tables;
}

}  // namespace

Rcpp::List skeleton_graph_spacing_cpp(ImageMatrix image, DistanceMatrix distance,
                                      Rcpp::NumericVector spacing) {
  return graph_tables(image, distance, vasko::checked_spacing(spacing), false);
}

// The tables and the pixel classes at once, for a picture of the skeleton.
Rcpp::List skeleton_graph_classes_cpp(ImageMatrix image, DistanceMatrix distance,
                                      Rcpp::NumericVector spacing) {
  return graph_tables(image, distance, vasko::checked_spacing(spacing), true);
}
