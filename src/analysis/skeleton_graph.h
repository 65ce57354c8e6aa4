// The skeleton as a graph: nodes are end points, junctions (clusters of
// linked junction pixels), isolated points and one pixel of every loop that
// has neither; branches are the paths of links between them. A matrix and a
// volume (voxels for pixels) take the same builder; its neighbourhood is
// the one of skeleton_pixels.h.
//
// Every skeleton pixel is either a pixel of exactly one node or an inner
// pixel of exactly one branch. A branch runs from the node pixel that comes
// first in column-major order (for a loop back to the same pixel, it leaves
// in its lowest linked direction). A loop without a node gets a node of its
// own at its first pixel in column-major order. Nodes and branches are
// numbered in the column-major order of their first pixel; branches leaving
// the same pixel follow the order of their first step's direction.
#ifndef VASKO_ANALYSIS_SKELETON_GRAPH_H
#define VASKO_ANALYSIS_SKELETON_GRAPH_H

#include "analysis/skeleton_pixels.h"
#include "image/image_shape.h"

#include <array>
#include <cmath>
#include <vector>

namespace vasko {

// Codes as the R side names them.
enum NodeType : int { kEndNode = 1, kJunctionNode = 2, kIsolatedNode = 3, kCycleNode = 4 };
enum BranchType : int { kEndEnd = 1, kEndJunction = 2, kJunctionJunction = 3, kCycle = 4 };
// Their names, the levels of the R factors, in the order of the codes.
inline constexpr const char* node_type_names[] = {"end", "junction", "isolated", "cycle"};
inline constexpr const char* branch_type_names[] = {"end-end", "end-junction",
                                                    "junction-junction", "cycle"};

struct SkeletonGraph {
  SkeletonPixels skeleton;

  std::vector<int> node_type;
  std::vector<R_xlen_t> node_anchor;  // the node pixel nearest the centroid
  std::vector<R_xlen_t> node_size;    // pixels
  std::vector<R_xlen_t> node_degree;  // branch ends; a loop counts twice

  // Node pixels sorted by offset, and the node of each.
  std::vector<R_xlen_t> node_pixel;
  std::vector<R_xlen_t> node_of_pixel;

  std::vector<R_xlen_t> branch_from;
  std::vector<R_xlen_t> branch_to;
  std::vector<int> branch_type;
  // Per branch its number of steps of each StepKind.
  std::vector<std::array<R_xlen_t, kStepKinds>> branch_steps;
  // Branch b's pixels are path[path_start[b]] ... path[path_start[b + 1] - 1],
  // end nodes' pixels included; a loop ends on the pixel it started from.
  std::vector<R_xlen_t> path_start;
  std::vector<R_xlen_t> path;

  R_xlen_t node_count() const { return static_cast<R_xlen_t>(node_type.size()); }
  R_xlen_t branch_count() const { return static_cast<R_xlen_t>(branch_from.size()); }
  // The node that the pixel belongs to, or -1 for an inner branch pixel.
  R_xlen_t node_at(R_xlen_t offset) const;
  // Every step's Euclidean length under the spacing: with unit spacing 1
  // per axial, sqrt(2) per diagonal and sqrt(3) per corner step.
  double branch_length(R_xlen_t b, const PixelSpacing& spacing) const;
  double branch_length(R_xlen_t b, const std::array<double, kStepKinds>& lengths) const;
  // Each node's connected component, 0, 1, ... in the order of the nodes.
  std::vector<R_xlen_t> node_components(R_xlen_t* count) const;
};

// T as in classify_pixels().
template <typename T>
SkeletonGraph build_skeleton_graph(const T* data, const ImageShape& shape);

}  // namespace vasko

#endif  // VASKO_ANALYSIS_SKELETON_GRAPH_H
