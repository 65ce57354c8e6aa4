# One row per skeleton: the summary of its graph.

longest_shortest_paths_cpp <- function(from, to, length, node_skeleton) {
  .Call(`_vasko_longest_shortest_paths_cpp`, from, to, length, node_skeleton)
}

skeleton_summary_cpp <- function(nodes, branches) {
  .Call(`_vasko_skeleton_summary_cpp`, nodes, branches)
}

#' One row per skeleton: counts, lengths and the longest shortest path
#'
#' Sums up the graph of a skeleton by connected component, as Fiji's
#' AnalyzeSkeleton results table does: the number of branches, end points
#' and junctions, the total and mean branch length, and the longest
#' shortest path.
#'
#' The longest shortest path of a skeleton is the largest distance between
#' two of its nodes when travelling along branches, each weighing its
#' length (a junction of several pixels is crossed for free). It runs
#' between two end points unless the skeleton has loops or no end point;
#' for a skeleton of one node (an isolated point, a ring), it is 0. Where
#' several pairs of nodes are equally far apart, one of them is given, the
#' same on every run: in a tree the ends found by the two sweeps below,
#' otherwise the first pair that searches from every node that is not an end
#' point, in the order of the node numbers, would find (a path from that
#' node, or from an end point on it).
#'
#' A skeleton that is a tree takes two sweeps of its branches. One with
#' loops takes shortest-path searches from a few nodes only: each search
#' bounds the eccentricity (the largest distance to any node) of every
#' other node from above and below, and a node is searched from only while
#' its upper bound still reaches the longest path found, as in the bounding
#' diameters algorithm of Takes and Kosters (2011). On skeletons that
#' leaves some tens of searches, each about linear in the skeleton's
#' branches: the summary of a skeleton image takes one to three times as
#' long as thinning it and building its graph, also on the skeleton of a
#' 2048 x 2048 noise image, with over 300 000 nodes.
#'
#' A volume's skeleton (26-connected, see [skeleton_graph()]) is summed up
#' the same way, lengths in the unit of its voxel size, as Fiji's
#' AnalyzeSkeleton reports a 3-D skeleton: branches, junctions, end points,
#' triple and quadruple points, the mean and the longest branch and the
#' longest shortest path; `pixels` then counts voxels.
#'
#' @param x A [skeleton_graph()], or a skeleton image or volume from which
#'   one is made.
#' @param spacing The pixel size, when `x` is an image (see
#'   [skeleton_graph()]; by default the spacing a volume carries); a graph
#'   brings its own.
#' @param object A [skeleton_graph()].
#' @param ... Not used.
#' @return A data frame with one row per skeleton, in the order of
#'   `graph$nodes$skeleton`: `skeleton` (its number), `branches`,
#'   `end_points`, `junctions`, `triple_points` and `quadruple_points`
#'   (junctions with exactly 3 and 4 branch ends), `isolated_points`,
#'   `pixels` (the skeleton's pixels), `total_length`, `mean_branch_length`
#'   and `max_branch_length` (in the unit of the graph's spacing; the last
#'   two `NA` without branches), `longest_path` (the length of the longest
#'   shortest path) and `longest_path_from` and `longest_path_to` (the
#'   numbers of the nodes at its ends, as in `graph$nodes`, the lower
#'   first).
#' @references
#' Takes, F. W. and Kosters, W. A. (2011). Determining the diameter of small
#' world networks. *Proceedings of the 20th ACM International Conference on
#' Information and Knowledge Management*, 1191–1196.
#' \doi{10.1145/2063576.2063748}
#' @seealso [skeleton_graph()] for the tables it sums up.
#' @export
#' @examples
#' two <- matrix(c(1, 0, 1, 0, 0, 0,
#'                 0, 1, 0, 0, 1, 0,
#'                 0, 1, 0, 0, 1, 0,
#'                 0, 1, 0, 0, 1, 0), nrow = 4, byrow = TRUE)
#' skeleton_summary(two)
#' summary(skeleton_graph(two, spacing = 0.5))
skeleton_summary <- function(x, spacing = image_spacing(x)) {
  if (inherits(x, "skeleton_graph")) {
    if (!missing(spacing)) {
      vasko_abort("`spacing` is taken from the graph: give it to `skeleton_graph()`.")
    }
    graph <- x
    check_graph_tables(graph, "x")
  } else {
    graph <- build_skeleton_graph(x, NULL, spacing, "x")
  }
  data.frame(skeleton_summary_cpp(graph$nodes, graph$branches))
}

#' @rdname skeleton_summary
#' @export
summary.skeleton_graph <- function(object, ...) {
  skeleton_summary(object)
}
