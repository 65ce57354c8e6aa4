# Skeleton analysis: pixel classes, points, the graph of branches, pruning.

skeleton_classes_cpp <- function(image) {
  .Call(`_vasko_skeleton_classes_cpp`, image)
}

skeleton_graph_cpp <- function(image, distance) {
  .Call(`_vasko_skeleton_graph_cpp`, image, distance)
}

prune_skeleton_cpp <- function(image, min_length, max_iter, drop_components) {
  .Call(`_vasko_prune_skeleton_cpp`, image, min_length, max_iter, drop_components)
}

pixel_classes <- c("end", "path", "junction", "isolated")
node_types <- c("end", "junction", "isolated", "cycle")
branch_types <- c("end-end", "end-junction", "junction-junction", "cycle")

#' Classify the pixels of a skeleton
#'
#' `classify_skeleton()` gives every pixel of a skeleton its role: an end
#' point, a pixel on a path, a junction pixel where three or more branches
#' meet, or an isolated point. `skeleton_points()` lists the points
#' themselves, one row per end point, junction and isolated point, with a
#' cluster of adjacent junction pixels counted as one junction.
#'
#' @section Rules:
#' Every non-zero pixel (`NA` included) belongs to the skeleton; outside the
#' image is background, so border pixels are treated like any other. A
#' logical or double image is converted to integer first, as in [thin()].
#' Skeleton pixels are linked to their 8 neighbours, except that two
#' diagonal neighbours are not linked when one of the two pixels beside both
#' of them (4-adjacent to each) is in the skeleton: the path then runs
#' through that pixel. So a staircase, a diagonal line drawn in axial steps
#' as Zhang–Suen thinning often leaves it, is a plain path and not a chain of
#' junctions. A pixel with no link is isolated, with one an end point, with
#' two a path pixel, with three or more a junction pixel.
#'
#' A 2 x 2 block of skeleton pixels is not one pixel thin and has no single
#' path through it: its four pixels are junction pixels, whatever their
#' links. (Linking them as a path would make a loop around a hole that is
#' not there.) Linked junction pixels form one junction.
#'
#' Every rule reads only the 3 x 3 neighbourhood of a pixel, so the result
#' does not depend on the order in which pixels are visited: a flipped or
#' transposed image gives the flipped or transposed result.
#'
#' @param image A skeleton: a numeric or logical matrix, non-zero on the
#'   skeleton, such as the result of [thin()] or the `skeleton` of
#'   [medial_axis()]. Any 0/1 matrix works.
#' @return `classify_skeleton()`: an integer matrix of the shape and with
#'   the attributes of `image`, holding 0 for background, 1 for end points, 2
#'   for path pixels, 3 for junction pixels and 4 for isolated points.
#'
#'   `skeleton_points()`: a data frame with one row per point and columns
#'   `row` and `col` (1-based, as the matrix prints; for a junction of
#'   several pixels, its pixel nearest their centroid, the first in
#'   column-major order on a tie), `type` (a factor with levels `"end"`,
#'   `"junction"`, `"isolated"`) and `pixels` (the number of pixels of the
#'   point: more than 1 only for junctions). Rows come in the column-major
#'   order of each point's first pixel.
#' @seealso [skeleton_graph()] for the branches between the points,
#'   [prune_skeleton()] to remove short spurs.
#' @export
#' @examples
#' y <- matrix(c(1, 0, 0, 0, 1,
#'               0, 1, 0, 1, 0,
#'               0, 0, 1, 0, 0,
#'               0, 0, 1, 0, 0), nrow = 4, byrow = TRUE)
#' classify_skeleton(y)
#' skeleton_points(y)
classify_skeleton <- function(image) {
  image <- check_image(image)
  skeleton_classes_cpp(image)
}

#' @rdname classify_skeleton
#' @export
skeleton_points <- function(image) {
  nodes <- skeleton_graph(image)$nodes
  points <- nodes[nodes$type != "cycle", c("row", "col", "type", "pixels")]
  points$type <- factor(as.character(points$type), levels = node_types[1:3])
  rownames(points) <- NULL
  points
}

#' The skeleton as a graph of branches
#'
#' Breaks a skeleton into nodes (end points, junctions and isolated points)
#' and the branches between them, and measures every branch: one row per
#' branch, like a branch summary table.
#'
#' Pixels, links and junctions follow the rules of [classify_skeleton()].
#' Every skeleton pixel is either a pixel of exactly one node or an inner
#' pixel of exactly one branch. A loop with neither an end point nor a
#' junction (a ring) still needs a node: its first pixel in column-major
#' order becomes a node of type `"cycle"`, and the ring one branch from that
#' node back to itself. A loop that leaves a junction and comes back to it
#' (a loop with a tail) is a `"junction-junction"` branch from the junction
#' to itself. A junction with fewer than three branches is possible where a
#' 2 x 2 block sits at a line end, inside a line or alone.
#'
#' A branch runs from the end whose node pixel comes first in column-major
#' order. Nodes and branches are numbered in the column-major order of their
#' first pixel; branches leaving the same pixel follow their first step's
#' direction, clockwise from north.
#'
#' @inheritParams classify_skeleton
#' @param distance `NULL`, or a distance map of the shape of `image`, such
#'   as the `distance` of [medial_axis()] or a [distance_transform()] of the
#'   shape the skeleton came from. Its values along each branch give the
#'   branch's local half-width (the radius of the largest disc centred
#'   there that fits in the shape).
#' @return A list of class `skeleton_graph` with three data frames:
#'   * `nodes`: `node` (its number), `row` and `col` (1-based; for a
#'     junction of several pixels, its pixel nearest their centroid), `type`
#'     (a factor: `"end"`, `"junction"`, `"isolated"`, `"cycle"`), `pixels`
#'     (the node's number of pixels) and `degree` (the number of branch ends
#'     at the node; a loop counts twice).
#'   * `branches`: `branch` (its number), `from` and `to` (node numbers),
#'     `type` (a factor: `"end-end"`, `"end-junction"`,
#'     `"junction-junction"`, `"cycle"`), `length` (along the path: 1 per
#'     axial step and `sqrt(2)` per diagonal step, from the first node pixel
#'     to the last), `pixels` (the number of pixels on the path, both end
#'     node pixels included, a loop's start pixel once), and `mean_distance` and `min_distance` (the
#'     mean and minimum of `distance` over those pixels: `NA` without
#'     `distance`, or where `distance` is `NA` on the branch).
#'   * `paths`: the pixels of every branch in order, one row per step, with
#'     columns `branch`, `step`, `row` and `col`. A path starts and ends on a
#'     node pixel; a cycle's path ends on the pixel it started from.
#'
#'   Rows and columns are integers; numbers and counts are doubles, which
#'   hold them exactly also for images of more than 2^31 pixels.
#' @seealso [skeleton_igraph()] to turn the graph into an igraph object.
#' @export
#' @examples
#' loop_with_tail <- matrix(c(0, 1, 0, 0, 0,
#'                            1, 0, 1, 1, 1,
#'                            0, 1, 0, 0, 0), nrow = 3, byrow = TRUE)
#' g <- skeleton_graph(loop_with_tail)
#' g$nodes
#' g$branches
skeleton_graph <- function(image, distance = NULL) {
  image <- check_image(image)
  if (is.null(distance)) {
    distance <- matrix(NA_real_, 0, 0)
  } else {
    ok <- is.matrix(distance) && (is.numeric(distance) || is.logical(distance)) &&
      identical(dim(distance), dim(image))
    if (!ok) {
      stop("`distance` must be NULL or a numeric matrix of the shape of `image`.",
           call. = FALSE)
    }
    if (!is.double(distance)) storage.mode(distance) <- "double"
  }
  raw <- skeleton_graph_cpp(image, distance)
  nodes <- data.frame(
    node = as.numeric(seq_along(raw$node_row)),
    row = raw$node_row,
    col = raw$node_col,
    type = factor(node_types[raw$node_type], levels = node_types),
    pixels = raw$node_pixels,
    degree = raw$node_degree
  )
  branches <- data.frame(
    branch = as.numeric(seq_along(raw$from)),
    from = raw$from,
    to = raw$to,
    type = factor(branch_types[raw$branch_type], levels = branch_types),
    length = raw$length,
    pixels = raw$pixels,
    mean_distance = raw$mean_distance,
    min_distance = raw$min_distance
  )
  paths <- data.frame(
    branch = raw$path_branch,
    step = raw$path_step,
    row = raw$path_row,
    col = raw$path_col
  )
  structure(list(nodes = nodes, branches = branches, paths = paths),
            class = "skeleton_graph")
}

#' @export
print.skeleton_graph <- function(x, n = 10, ...) {
  cat(sprintf("<skeleton_graph: %d nodes, %d branches>\n",
              nrow(x$nodes), nrow(x$branches)))
  if (nrow(x$branches) > 0) print(x$branches[seq_len(min(n, nrow(x$branches))), ], ...)
  if (nrow(x$branches) > n) cat(sprintf("... and %d more branches\n", nrow(x$branches) - n))
  invisible(x)
}

#' Convert a skeleton graph to igraph
#'
#' An undirected igraph multigraph with one vertex per node and one edge per
#' branch (loops and parallel branches included), carrying the columns of
#' `graph$nodes` as vertex attributes and those of `graph$branches` as edge
#' attributes. The `type` columns become the attributes `node_type` and
#' `branch_type`, since igraph reads a vertex attribute `type` as the sides
#' of a bipartite graph. Needs the igraph package.
#'
#' @param graph A [skeleton_graph()].
#' @return An `igraph` object; vertex names are the node numbers.
#' @export
#' @examples
#' plus <- matrix(c(0, 1, 0,
#'                  1, 1, 1,
#'                  0, 1, 0), nrow = 3, byrow = TRUE)
#' if (requireNamespace("igraph", quietly = TRUE)) {
#'   ig <- skeleton_igraph(skeleton_graph(plus))
#'   igraph::degree(ig)
#' }
skeleton_igraph <- function(graph) {
  if (!inherits(graph, "skeleton_graph")) {
    stop("`graph` must be a skeleton_graph, as skeleton_graph() returns.", call. = FALSE)
  }
  if (!requireNamespace("igraph", quietly = TRUE)) {
    stop("skeleton_igraph() needs the igraph package.", call. = FALSE)
  }
  edges <- graph$branches[c("from", "to", setdiff(names(graph$branches), c("from", "to")))]
  names(edges)[names(edges) == "type"] <- "branch_type"
  edges$branch_type <- as.character(edges$branch_type)
  vertices <- graph$nodes
  names(vertices)[names(vertices) == "type"] <- "node_type"
  vertices$node_type <- as.character(vertices$node_type)
  igraph::graph_from_data_frame(edges, directed = FALSE, vertices = vertices)
}

#' Prune short spurs from a skeleton
#'
#' Removes terminal branches, those from an end point to a junction, that
#' are shorter than `min_length`, each branch whole (as a minimum branch
#' length does, not by trimming a few pixels off every tip). The junction's
#' own pixels stay, so pruning never disconnects a component.
#'
#' Branches and lengths are those of [skeleton_graph()]: the length runs
#' from the end point to the junction pixel, 1 per axial and `sqrt(2)` per
#' diagonal step. All short spurs of one pass are removed together, so the
#' result does not depend on the order in which they are found; a small
#' star whose arms are all short shrinks to its junction. Removing spurs can
#' turn a junction into a path pixel and leave new short spurs behind:
#' `max_iter` passes repeat the pruning on what remains, and `Inf` repeats
#' it until no short spur is left.
#'
#' @inheritParams classify_skeleton
#' @param min_length Terminal branches strictly shorter than this are
#'   removed: a single non-negative number. `0` removes nothing.
#' @param max_iter The number of pruning passes: a single non-negative whole
#'   number, or `Inf` to prune until nothing changes.
#' @param short_components What to do with a component that is a single
#'   short branch or a single node: a line between two end points or a ring
#'   shorter than `min_length`, an isolated point, a lone junction (a 2 x 2
#'   block). `"keep"` (the default) leaves it, `"drop"` removes it.
#' @return An integer matrix of the shape and with the attributes of
#'   `image`, with the pruned pixels set to 0 and every other value kept.
#' @seealso [skeleton_graph()] for the branch lengths.
#' @export
#' @examples
#' spur <- matrix(c(0, 0, 0, 1, 0, 0, 0,
#'                  1, 1, 1, 1, 1, 1, 1,
#'                  0, 0, 0, 0, 0, 0, 0), nrow = 3, byrow = TRUE)
#' prune_skeleton(spur, min_length = 2)
#' prune_skeleton(matrix(1, 1, 2), min_length = 2, short_components = "drop")
prune_skeleton <- function(image, min_length, max_iter = 1,
                           short_components = c("keep", "drop")) {
  short_components <- match.arg(short_components)
  image <- check_image(image)
  ok <- is.numeric(min_length) && length(min_length) == 1L && !is.na(min_length) &&
    min_length >= 0
  if (!ok) {
    stop("`min_length` must be a single non-negative number.", call. = FALSE)
  }
  limit <- as_iteration_limit(max_iter)
  prune_skeleton_cpp(image, as.double(min_length), limit,
                     as.integer(short_components == "drop"))
}
