// The graph of a skeleton as R's tables: nodes, branches and paths, each a
// named list of finished columns that the R side only wraps. The branch
// table's columns, their names and their order come from `branch_measures`
// below: a new measure is one row there (and a field of BranchFacts when it
// needs one). `distance` is either the shape of `image` or empty; mean,
// minimum and maximum run over a branch's pixels, end nodes' pixels
// included, each pixel once. A volume's tables have a slice beside every
// row and column, and a z beside every y and x; a matrix's have none.
#include "analysis/skeleton_graph.h"

#include "binding/routines.h"

#include <algorithm>
#include <array>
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
  int from_row = 0, from_col = 0, from_slice = 0, to_row = 0, to_col = 0, to_slice = 0;
  double mean_distance = NA_REAL, min_distance = NA_REAL, max_distance = NA_REAL;
};

// The straight distance between the two end pixels. A loop leaves its node
// and comes back to it, maybe on another pixel of a junction: it has no
// straight distance to speak of.
double euclidean_distance(const BranchFacts& b, const PixelSpacing& spacing) {
  if (b.from == b.to) return 0;
  const double rows = static_cast<double>(b.to_row - b.from_row) * spacing.row;
  const double cols = static_cast<double>(b.to_col - b.from_col) * spacing.col;
  const double slices = static_cast<double>(b.to_slice - b.from_slice) * spacing.slice;
  return std::sqrt(rows * rows + cols * cols + slices * slices);
}

enum class Column { kNumber, kPixelIndex, kBranchType };

struct BranchMeasure {
  const char* name;
  Column kind;
  double (*value)(const BranchFacts&, const PixelSpacing&);
  // A column of volumes only.
  bool volume = false;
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
    {"from_slice", Column::kPixelIndex,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.from_slice); },
     true},
    {"to_row", Column::kPixelIndex,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.to_row); }},
    {"to_col", Column::kPixelIndex,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.to_col); }},
    {"to_slice", Column::kPixelIndex,
     [](const BranchFacts& b, const PixelSpacing&) { return static_cast<double>(b.to_slice); },
     true},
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

// Where the pixels of the graph lie: 1-based rows, columns and slices.
struct Place {
  int row, col, slice;
};

class Places {
 public:
  explicit Places(const vasko::ImageShape& shape)
      : rows_(shape.rows), plane_(static_cast<R_xlen_t>(shape.rows) * shape.cols) {}
  Place operator()(R_xlen_t p) const {
    const R_xlen_t in_plane = p % plane_;
    return Place{static_cast<int>(in_plane % rows_) + 1, static_cast<int>(in_plane / rows_) + 1,
                 static_cast<int>(p / plane_) + 1};
  }

 private:
  R_xlen_t rows_;
  R_xlen_t plane_;
};

// Branch b's facts but for its skeleton, number and length; `distance` is
// null without a distance map.
BranchFacts branch_facts(const SkeletonGraph& graph, R_xlen_t b, const Places& place,
                         const double* distance) {
  BranchFacts facts;
  facts.number = b + 1;
  facts.from = static_cast<double>(graph.branch_from[b] + 1);
  facts.to = static_cast<double>(graph.branch_to[b] + 1);
  facts.type = graph.branch_type[b];
  const R_xlen_t first = graph.path_start[b], end = graph.path_start[b + 1];
  const Place from = place(graph.path[first]), to = place(graph.path[end - 1]);
  facts.from_row = from.row;
  facts.from_col = from.col;
  facts.from_slice = from.slice;
  facts.to_row = to.row;
  facts.to_col = to.col;
  facts.to_slice = to.slice;
  // A loop back to the pixel it left counts that pixel once.
  const bool closed = end - first > 1 && graph.path[first] == graph.path[end - 1];
  const R_xlen_t distinct_end = closed ? end - 1 : end;
  facts.pixels = static_cast<double>(distinct_end - first);
  if (distance == nullptr) return facts;
  double sum = 0, lowest = R_PosInf, highest = R_NegInf;
  for (R_xlen_t s = first; s < distinct_end; ++s) {
    const double d = distance[graph.path[s]];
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

// Every branch's pixels in order: branch, step, row, column and slice.
struct PathColumns {
  Rcpp::NumericVector branch, step;
  Rcpp::IntegerVector row, col, slice;
};

PathColumns path_columns(const SkeletonGraph& graph, const Places& place) {
  const R_xlen_t steps = static_cast<R_xlen_t>(graph.path.size());
  PathColumns out{Rcpp::NumericVector(steps), Rcpp::NumericVector(steps),
                  Rcpp::IntegerVector(steps), Rcpp::IntegerVector(steps),
                  Rcpp::IntegerVector(steps)};
  for (R_xlen_t b = 0; b < graph.branch_count(); ++b) {
    const R_xlen_t first = graph.path_start[b], end = graph.path_start[b + 1];
    for (R_xlen_t s = first; s < end; ++s) {
      const Place at = place(graph.path[s]);
      out.branch[s] = static_cast<double>(b + 1);
      out.step[s] = static_cast<double>(s - first + 1);
      out.row[s] = at.row;
      out.col[s] = at.col;
      out.slice[s] = at.slice;
    }
  }
  return out;
}

struct NodeColumns {
  Rcpp::IntegerVector row, col, slice, type;
  Rcpp::NumericVector pixels, degree;
};

NodeColumns node_columns(const SkeletonGraph& graph, const Places& place) {
  const R_xlen_t nodes = graph.node_count();
  NodeColumns out{Rcpp::IntegerVector(nodes), Rcpp::IntegerVector(nodes),
                  Rcpp::IntegerVector(nodes), Rcpp::IntegerVector(nodes),
                  Rcpp::NumericVector(nodes), Rcpp::NumericVector(nodes)};
  for (R_xlen_t i = 0; i < nodes; ++i) {
    const Place at = place(graph.node_anchor[i]);
    out.row[i] = at.row;
    out.col[i] = at.col;
    out.slice[i] = at.slice;
    out.type[i] = graph.node_type[i];
    out.pixels[i] = static_cast<double>(graph.node_size[i]);
    out.degree[i] = static_cast<double>(graph.node_degree[i]);
  }
  return out;
}

// The values of a distance map of the image's shape, or null for none (an
// empty one, or one of another shape, which the R side rules out).
const double* distance_values(const vasko::ImageShape& shape, SEXP distance) {
  if (TYPEOF(distance) != REALSXP || shape.size() == 0 || Rf_xlength(distance) != shape.size()) {
    return nullptr;
  }
  SEXP dim = Rf_getAttrib(distance, R_DimSymbol);
  if (TYPEOF(dim) != INTSXP || Rf_xlength(dim) != shape.dimensions) return nullptr;
  const int* d = INTEGER(dim);
  const bool fits = d[0] == shape.rows && d[1] == shape.cols &&
                    (shape.dimensions == 2 || d[2] == shape.slices);
  return fits ? REAL(distance) : nullptr;
}

template <typename T>
SkeletonGraph graph_of(const T* data, const vasko::ImageShape& shape) {
  return vasko::build_skeleton_graph(data, shape);
}

}  // namespace

// The graph as plain vectors in unit spacing, the fields this door has
// always returned.
Rcpp::List skeleton_graph_cpp(ImageMatrix image, DistanceMatrix distance) {
  const vasko::ImageShape shape = vasko::image_shape(image);
  const SkeletonGraph graph = graph_of<int>(image.begin(), shape);
  const Places place(shape);
  const double* distances = distance_values(shape, distance);
  const NodeColumns nodes = node_columns(graph, place);
  const R_xlen_t branches = graph.branch_count();
  Rcpp::NumericVector from(branches), to(branches), length(branches), pixels(branches);
  Rcpp::NumericVector mean_distance(branches), min_distance(branches);
  Rcpp::IntegerVector branch_type(branches);
  for (R_xlen_t b = 0; b < branches; ++b) {
    const BranchFacts facts = branch_facts(graph, b, place, distances);
    from[b] = facts.from;
    to[b] = facts.to;
    branch_type[b] = facts.type;
    length[b] = graph.branch_length(b, PixelSpacing());
    pixels[b] = facts.pixels;
    mean_distance[b] = facts.mean_distance;
    min_distance[b] = facts.min_distance;
  }
  const PathColumns paths = path_columns(graph, place);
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

// Named columns in order; the slices and z only for a volume.
class Columns {
 public:
  explicit Columns(bool volume) : volume_(volume) {}
  void add(const char* name, SEXP column, bool volume_only = false) {
    if (volume_only && !volume_) return;
    names_.push_back(name);
    columns_.emplace_back(column);
  }
  Rcpp::List list() const {
    Rcpp::List out(columns_.size());
    Rcpp::CharacterVector names(columns_.size());
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      out[k] = columns_[k];
      names[k] = names_[k];
    }
    out.attr("names") = names;
    return out;
  }

 private:
  bool volume_;
  std::vector<const char*> names_;
  // Held, so that each column stays protected until the list has it.
  std::vector<Rcpp::RObject> columns_;
};

// The finished tables: list(nodes, branches, paths), each a named list of
// columns, lengths in the unit of `spacing`; with `with_classes` also the
// pixel classes of skeleton_classes_cpp(), found on the way, with the dim
// of `image`, or with `projected` their projection along the slices
// (project_classes()).
Rcpp::List graph_tables(SEXP image, const SkeletonGraph& graph, const double* distance,
                        const PixelSpacing& pixel, bool with_classes, bool projected = false) {
  const vasko::ImageShape& shape = graph.skeleton.shape;
  const bool volume = shape.volume();
  const Places place(shape);

  const R_xlen_t node_count = graph.node_count();
  R_xlen_t components = 0;
  const std::vector<R_xlen_t> component = graph.node_components(&components);
  Rcpp::NumericVector node_number(node_count), node_skeleton(node_count);
  for (R_xlen_t i = 0; i < node_count; ++i) {
    node_number[i] = static_cast<double>(i + 1);
    node_skeleton[i] = static_cast<double>(component[i] + 1);
  }
  const NodeColumns nodes = node_columns(graph, place);
  Columns node_table(volume);
  node_table.add("node", node_number);
  node_table.add("skeleton", node_skeleton);
  node_table.add("row", nodes.row);
  node_table.add("col", nodes.col);
  node_table.add("slice", nodes.slice, true);
  node_table.add("type", as_factor(nodes.type, node_type_names));
  node_table.add("pixels", nodes.pixels);
  node_table.add("degree", nodes.degree);

  const R_xlen_t branches = graph.branch_count();
  const std::array<double, vasko::kStepKinds> lengths = vasko::kind_lengths(pixel);
  std::vector<BranchFacts> facts(branches);
  for (R_xlen_t b = 0; b < branches; ++b) {
    facts[b] = branch_facts(graph, b, place, distance);
    facts[b].skeleton = node_skeleton[graph.branch_from[b]];
    facts[b].length = graph.branch_length(b, lengths);
  }
  Columns branch_table(volume);
  for (const BranchMeasure& measure : branch_measures) {
    if (measure.kind == Column::kNumber) {
      Rcpp::NumericVector column(branches);
      for (R_xlen_t b = 0; b < branches; ++b) column[b] = measure.value(facts[b], pixel);
      branch_table.add(measure.name, column, measure.volume);
      continue;
    }
    Rcpp::IntegerVector column(branches);
    for (R_xlen_t b = 0; b < branches; ++b) {
      column[b] = static_cast<int>(measure.value(facts[b], pixel));
    }
    branch_table.add(measure.name,
                     measure.kind == Column::kBranchType ? as_factor(column, branch_type_names)
                                                         : column,
                     measure.volume);
  }

  const PathColumns paths = path_columns(graph, place);
  const R_xlen_t steps = paths.row.size();
  Rcpp::NumericVector y(steps), x(steps), z(volume ? steps : 0);
  for (R_xlen_t s = 0; s < steps; ++s) {
    y[s] = static_cast<double>(paths.row[s] - 1) * pixel.row;
    x[s] = static_cast<double>(paths.col[s] - 1) * pixel.col;
    if (volume) z[s] = static_cast<double>(paths.slice[s] - 1) * pixel.slice;
  }
  Columns path_table(volume);
  path_table.add("branch", paths.branch);
  path_table.add("step", paths.step);
  path_table.add("row", paths.row);
  path_table.add("col", paths.col);
  path_table.add("slice", paths.slice, true);
  path_table.add("y", y);
  path_table.add("x", x);
  path_table.add("z", z, true);
  Rcpp::List tables = Rcpp::List::create(Rcpp::Named("nodes") = node_table.list(),
                                         Rcpp::Named("branches") = branch_table.list(),
                                         Rcpp::Named("paths") = path_table.list());
  if (!with_classes) return tables;
  if (projected) {
    tables["classes"] = vasko::project_classes(graph.skeleton);
    return tables;
  }
  Rcpp::IntegerVector classes(shape.size());
  graph.skeleton.write_classes(classes.begin());
  classes.attr("dim") = Rf_getAttrib(image, R_DimSymbol);
  tables["classes"] = classes;
  return tables;
}

Rcpp::List matrix_tables(ImageMatrix image, DistanceMatrix distance, const PixelSpacing& pixel,
                         bool with_classes) {
  const vasko::ImageShape shape = vasko::image_shape(image);
  const SkeletonGraph graph = graph_of<int>(image.begin(), shape);
  return graph_tables(image, graph, distance_values(shape, distance), pixel, with_classes);
}

}  // namespace

Rcpp::List skeleton_graph_spacing_cpp(ImageMatrix image, DistanceMatrix distance,
                                      Rcpp::NumericVector spacing) {
  return matrix_tables(image, distance, vasko::checked_spacing(spacing), false);
}

// The tables and the pixel classes at once, for a picture of the skeleton.
Rcpp::List skeleton_graph_classes_cpp(ImageMatrix image, DistanceMatrix distance,
                                      Rcpp::NumericVector spacing) {
  return matrix_tables(image, distance, vasko::checked_spacing(spacing), true);
}

// The tables of a matrix or a volume as it is held (integer, logical,
// double or raw), with a spacing per dimension; a volume's tables carry slices.
// `distance` is NULL or a double array of the image's shape. With
// `projected_classes`, the classes projected along the slices come along,
// for a picture.
Rcpp::List skeleton_graph_3d_cpp(SEXP image, SEXP distance, Rcpp::NumericVector spacing,
                                 bool projected_classes) {
  return vasko::visit_skeleton(image, [&](auto data, const vasko::ImageShape& shape) {
    const PixelSpacing pixel = vasko::checked_spacing(spacing, shape.dimensions);
    const double* distances = nullptr;
    if (distance != R_NilValue) {
      distances = distance_values(shape, distance);
      if (distances == nullptr) {
        Rcpp::stop("The distance map must be a double array of the skeleton's shape.");
      }
    }
    const SkeletonGraph graph = graph_of(data, shape);
    return graph_tables(image, graph, distances, pixel, projected_classes, true);
  });
}
