// Spur pruning: removes terminal branches (from an end point to a junction)
// shorter than a length, each whole, all those of one pass at once so that
// the result does not depend on the order in which branches are found.
// Branches that make up a component on their own (a line between two end
// points, a loop without a junction) and components that are a single node
// go too when `drop_components` is set. Junction pixels always stay, so a
// pass never disconnects what remains: a spur hangs on its junction alone.
#include "analysis/skeleton_graph.h"

#include "binding/routines.h"

#include <type_traits>
#include <vector>

namespace {

// Marks the pixels that one pass removes; returns whether there are any.
bool mark_short_branches(const vasko::SkeletonGraph& graph, double min_length,
                         const vasko::PixelSpacing& spacing, bool drop_components,
                         std::vector<R_xlen_t>& removed) {
  removed.clear();
  for (R_xlen_t b = 0; b < graph.branch_count(); ++b) {
    if (!(graph.branch_length(b, spacing) < min_length)) continue;
    const int type = graph.branch_type[b];
    const bool terminal = type == vasko::kEndJunction;
    const bool whole = type == vasko::kEndEnd || type == vasko::kCycle;
    if (!terminal && !(whole && drop_components)) continue;
    for (R_xlen_t s = graph.path_start[b]; s < graph.path_start[b + 1]; ++s) {
      const R_xlen_t p = graph.path[s];
      const R_xlen_t node = graph.node_at(p);
      if (terminal && node >= 0 && graph.node_type[node] == vasko::kJunctionNode) continue;
      removed.push_back(p);
    }
  }
  if (drop_components && min_length > 0) {
    for (std::size_t i = 0; i < graph.node_pixel.size(); ++i) {
      if (graph.node_degree[graph.node_of_pixel[i]] == 0) removed.push_back(graph.node_pixel[i]);
    }
  }
  return !removed.empty();
}

// Prunes `data`, of `shape`, in place.
template <typename T>
void prune_in_place(T* data, const vasko::ImageShape& shape, double min_length, int max_iter,
                    int drop_components, const vasko::PixelSpacing& spacing) {
  std::vector<R_xlen_t> removed;
  for (int pass = 0; pass < max_iter; ++pass) {
    const vasko::SkeletonGraph graph = vasko::build_skeleton_graph<T>(data, shape);
    if (!mark_short_branches(graph, min_length, spacing, drop_components != 0, removed)) break;
    for (R_xlen_t p : removed) data[p] = 0;
  }
}

ImageMatrix prune_with_spacing(ImageMatrix image, double min_length, int max_iter,
                               int drop_components, const vasko::PixelSpacing& spacing) {
  ImageMatrix result = Rcpp::clone(image);
  prune_in_place<int>(result.begin(), vasko::image_shape(result), min_length, max_iter,
                      drop_components, spacing);
  return result;
}

}  // namespace

ImageMatrix prune_skeleton_cpp(ImageMatrix image, double min_length, int max_iter,
                               int drop_components) {
  return prune_with_spacing(image, min_length, max_iter, drop_components,
                            vasko::PixelSpacing());
}

// The same with lengths in units of a pixel spacing c(row, col).
ImageMatrix prune_skeleton_spacing_cpp(ImageMatrix image, double min_length, int max_iter,
                                       int drop_components, Rcpp::NumericVector spacing) {
  return prune_with_spacing(image, min_length, max_iter, drop_components,
                            vasko::checked_spacing(spacing));
}

// A matrix or a volume as it is held (integer, logical, double or raw), with a
// spacing per dimension: a copy of the same type with the pruned pixels 0.
SEXP prune_skeleton_3d_cpp(SEXP image, double min_length, int max_iter, int drop_components,
                           Rcpp::NumericVector spacing) {
  Rcpp::RObject result(Rf_duplicate(image));
  vasko::visit_skeleton(result, [&](auto data, const vasko::ImageShape& shape) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(data)>>;
    prune_in_place<T>(const_cast<T*>(data), shape, min_length, max_iter, drop_components,
                      vasko::checked_spacing(spacing, shape.dimensions));
    return 0;
  });
  return result;
}
