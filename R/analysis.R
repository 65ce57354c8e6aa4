# Skeleton analysis: pixel classes, points, the graph of branches in units
# of a pixel spacing, the summary by skeleton, pruning.

skeleton_classes_cpp <- function(image) {
  .Call(`_vasko_skeleton_classes_cpp`, image)
}

skeleton_graph_cpp <- function(image, distance) {
  .Call(`_vasko_skeleton_graph_cpp`, image, distance)
}

prune_skeleton_cpp <- function(image, min_length, max_iter, drop_components) {
  .Call(`_vasko_prune_skeleton_cpp`, image, min_length, max_iter, drop_components)
}

skeleton_graph_spacing_cpp <- function(image, distance, spacing) {
  .Call(`_vasko_skeleton_graph_spacing_cpp`, image, distance, spacing)
}

prune_skeleton_spacing_cpp <- function(image, min_length, max_iter, drop_components, spacing) {
  .Call(`_vasko_prune_skeleton_spacing_cpp`, image, min_length, max_iter, drop_components,
        spacing)
}

longest_shortest_paths_cpp <- function(from, to, length, node_skeleton) {
  .Call(`_vasko_longest_shortest_paths_cpp`, from, to, length, node_skeleton)
}

skeleton_summary_cpp <- function(from, to, length, node_skeleton) {
  .Call(`_vasko_skeleton_summary_cpp`, from, to, length, node_skeleton)
}

# The pixel size c(row, col) from one number or two: the distance between
# the centres of pixels in consecutive rows, and in consecutive columns.
skeleton_spacing <- function(spacing, arg = "spacing") {
  ok <- is.numeric(spacing) && length(spacing) %in% 1:2 && all(is.finite(spacing)) &&
    all(spacing > 0)
  if (!ok) {
    vasko_abort(sprintf(
      "`%s` must be one positive number, or two: the pixel size along rows and along columns.",
      arg))
  }
  spacing <- rep_len(as.double(spacing), 2L)
  c(row = spacing[[1]], col = spacing[[2]])
}

pixel_classes <- c("end", "path", "junction", "isolated")
node_types <- c("end", "junction", "isolated", "cycle")
branch_types <- c("end-end", "end-junction", "junction-junction", "cycle")

#' Classify the pixels of a skeleton
#'
#' `skeleton_classify()` gives every pixel of a skeleton its role: an end
#' point, a pixel on a path, a junction pixel where three or more branches
#' meet, or an isolated point. `skeleton_points()` lists the points
#' themselves, one row per end point, junction and isolated point, with a
#' cluster of linked junction pixels counted as one junction.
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
#' @return `skeleton_classify()`: an integer matrix of the shape and with
#'   the attributes of `image`, holding 0 for background, 1 for end points, 2
#'   for path pixels, 3 for junction pixels and 4 for isolated points.
#'
#'   `skeleton_points()`: a data frame with one row per point and columns
#'   `row` and `col` (1-based, as the matrix prints; for a junction of
#'   several pixels, its pixel nearest their centroid, the first in
#'   column-major order on a tie, decided in exact arithmetic), `type` (a
#'   factor with levels `"end"`, `"junction"`, `"isolated"`) and `pixels`
#'   (the number of pixels of the point: more than 1 only for junctions). Rows come in the column-major
#'   order of each point's first pixel.
#' @seealso [skeleton_graph()] for the branches between the points,
#'   [skeleton_prune()] to remove short spurs.
#' @export
#' @examples
#' y <- matrix(c(1, 0, 0, 0, 1,
#'               0, 1, 0, 1, 0,
#'               0, 0, 1, 0, 0,
#'               0, 0, 1, 0, 0), nrow = 4, byrow = TRUE)
#' skeleton_classify(y)
#' skeleton_points(y)
skeleton_classify <- function(image) {
  image <- check_image(image)
  skeleton_classes_cpp(image)
}

#' @rdname skeleton_classify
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
#' branch, like the branch tables of skan's `summarize()` or Fiji's
#' AnalyzeSkeleton, with lengths in the units of `spacing`.
#'
#' Pixels, links and junctions follow the rules of [skeleton_classify()].
#' Every skeleton pixel is either a pixel of exactly one node or an inner
#' pixel of exactly one branch. A loop with neither an end point nor a
#' junction (a ring) still needs a node: its first pixel in column-major
#' order becomes a node of type `"cycle"`, and the ring one branch from that
#' node back to itself. A loop that leaves a junction and comes back to it
#' (a loop with a tail) is a `"junction-junction"` branch from the junction
#' to itself, whether it comes back to the pixel it left or to another
#' pixel of the junction. A junction with fewer than three branches is possible where a
#' 2 x 2 block sits at a line end, inside a line or alone.
#'
#' @section Where branches start, and their numbers:
#' A branch runs from the end whose node pixel comes first in column-major
#' order. A branch that leaves a junction of several pixels starts on the
#' junction pixel that is linked to its first inner pixel, not on the
#' junction's centre; its ends (`from_row`, `from_col`, `to_row`, `to_col`),
#' its length and its pixels are taken from there. A ring is walked from its
#' node in the direction of its first link clockwise from north. Nodes and
#' branches are numbered in the column-major order of their first pixel; a
#' branch's first pixel is its start node pixel, and branches leaving the
#' same pixel follow their first step's direction, clockwise from north.
#' Skeletons (8-connected components) are numbered in the order of their
#' first node.
#'
#' @section Units:
#' With `spacing = 1` every length is in pixels: 1 per axial step and
#' `sqrt(2)` per diagonal step. With a pixel size `c(height, width)`, a
#' vertical step is `height` long, a horizontal one `width` and a diagonal
#' one `sqrt(height^2 + width^2)`, so lengths are in the unit of `spacing`
#' (say micrometres). Rows and columns stay pixel indices; the `y` and `x`
#' of `paths` are in units. The distance map is taken as it is: give one in the same units, such as
#' `distance_transform()` with the same pixel size, to have widths in them
#' too.
#'
#' @section Compared with skan:
#' skan links every pair of 8-neighbours and keeps each junction pixel as a
#' node of its own, where this graph drops a diagonal link that has a
#' skeleton pixel beside it and merges linked junction pixels into one
#' junction. On the same skeleton skan's tables therefore show many more
#' short junction-junction branches (3 to 175 times as many on the
#' skeletons of test and sample images) and a larger total length, since
#' every staircase corner adds a triangle of links: about 14 % to 80 %
#' larger after Zhang–Suen, 46 % to 103 % after Lee and 0.3 % to 31 %
#' after Guo–Hall, whose skeletons have the fewest staircase corners, with
#' ragged, noisy shapes at the top of each range. A line of two straight
#' runs joined by one step
#' (12 pixels) is here one branch of length 11; with every diagonal linked,
#' the four pixels at the step become junctions and the links add up to
#' `11 + 2 * sqrt(2)`, about 13.83. Compare counts and totals with that in
#' mind; the skeleton-analysis vignette computes skan's total for a
#' skeleton from its links.
#'
#' @inheritParams skeleton_classify
#' @param distance `NULL`, or a distance map of the shape of `image`, such
#'   as the `distance` of [medial_axis()] or a [distance_transform()] of the
#'   shape the skeleton came from. Its values along each branch give the
#'   branch's local half-width (the radius of the largest disc centred
#'   there that fits in the shape; the width is twice that).
#' @param spacing The size of a pixel: one positive number, or two, the
#'   height of a pixel (from one row to the next) and its width (from one
#'   column to the next). Lengths are in its unit.
#' @return A list of class `skeleton_graph` with three data frames and the
#'   pixel size:
#'   * `nodes`: `node` (its number), `skeleton` (the number of its
#'     connected component), `row` and `col` (1-based; for a junction of
#'     several pixels, its pixel nearest their centroid, the first in
#'     column-major order on a tie, decided exactly), `type` (a factor:
#'     `"end"`, `"junction"`, `"isolated"`, `"cycle"`), `pixels` (the
#'     node's number of pixels) and `degree` (the number of branch ends at
#'     the node; a loop counts twice).
#'   * `branches`: `branch` (its number), `skeleton`, `from` and `to` (node
#'     numbers), `type` (a factor: `"end-end"`, `"end-junction"`,
#'     `"junction-junction"`, `"cycle"`), `length` (along the path, from
#'     the first node pixel to the last, in the unit of `spacing`),
#'     `euclidean_distance` (the straight distance between the two end
#'     pixels, in the same unit; 0 for a loop, a branch whose two ends are
#'     the same node, even where it leaves a junction on one pixel and
#'     comes back on another), `tortuosity` (`length /
#'     euclidean_distance`, at least 1; `NA` for a loop), `pixels` (the
#'     number of pixels on the path, both end node pixels included, a
#'     loop's start pixel once), `from_row`, `from_col`, `to_row` and
#'     `to_col` (the end pixels), and `mean_distance`, `min_distance` and
#'     `max_distance` (the mean, minimum and maximum of `distance` over
#'     the branch's pixels: `NA` without `distance`, or where `distance` is
#'     `NA` on the branch).
#'   * `paths`: the pixels of every branch in order, one row per step, with
#'     columns `branch`, `step`, `row` and `col` (pixel indices), and `y`
#'     and `x`, the pixel's centre in the unit of `spacing`:
#'     `y = (row - 1) * spacing[1]` and `x = (col - 1) * spacing[2]`,
#'     measured from the centre of the top-left pixel, `y` growing down the rows as in the
#'     image (skan's `path_coordinates()` times its spacing). A path starts
#'     and ends on a node pixel; a cycle's path ends on the pixel it started
#'     from. [skeleton_lines()] turns the paths into line geometries.
#'   * `spacing`: the pixel size, `c(row = , col = )`.
#'
#'   Rows and columns are integers; numbers and counts are doubles, which
#'   hold them exactly also for images of more than 2^31 pixels.
#' @seealso [skeleton_summary()] for one row per skeleton,
#'   [plot_skeleton()] for a picture, [skeleton_igraph()] to turn the graph
#'   into an igraph object.
#' @export
#' @examples
#' loop_with_tail <- matrix(c(0, 1, 0, 0, 0,
#'                            1, 0, 1, 1, 1,
#'                            0, 1, 0, 0, 0), nrow = 3, byrow = TRUE)
#' g <- skeleton_graph(loop_with_tail)
#' g$nodes
#' g$branches
#'
#' # Pixels 0.5 um high and 0.25 um wide: lengths in um.
#' skeleton_graph(loop_with_tail, spacing = c(0.5, 0.25))$branches[c("type", "length")]
skeleton_graph <- function(image, distance = NULL, spacing = 1) {
  build_skeleton_graph(image, distance, spacing, "image")
}

# skeleton_graph() for a caller whose image argument is called `arg`.
build_skeleton_graph <- function(image, distance, spacing, arg) {
  image <- check_image(image, arg)
  spacing <- skeleton_spacing(spacing)
  if (is.null(distance)) {
    distance <- matrix(NA_real_, 0, 0)
  } else {
    ok <- is.matrix(distance) && (is.numeric(distance) || is.logical(distance)) &&
      identical(dim(distance), dim(image))
    if (!ok) {
      vasko_abort(sprintf("`distance` must be NULL or a numeric matrix of the shape of `%s`.", arg))
    }
    if (!is.double(distance)) storage.mode(distance) <- "double"
  }
  raw <- skeleton_graph_spacing_cpp(image, distance, unname(spacing))
  node_skeleton <- raw$node_skeleton
  nodes <- data.frame(
    node = as.numeric(seq_along(raw$node_row)),
    skeleton = node_skeleton,
    row = raw$node_row,
    col = raw$node_col,
    type = factor(node_types[raw$node_type], levels = node_types),
    pixels = raw$node_pixels,
    degree = raw$node_degree
  )
  first <- !duplicated(raw$path_branch)
  last <- !duplicated(raw$path_branch, fromLast = TRUE)
  from_row <- raw$path_row[first]
  from_col <- raw$path_col[first]
  to_row <- raw$path_row[last]
  to_col <- raw$path_col[last]
  euclidean <- sqrt(((to_row - from_row) * spacing[["row"]])^2 +
                      ((to_col - from_col) * spacing[["col"]])^2)
  # A loop leaves its node and comes back to it, maybe on another pixel of
  # a junction: it has no straight distance to speak of.
  euclidean[raw$from == raw$to] <- 0
  branches <- data.frame(
    branch = as.numeric(seq_along(raw$from)),
    skeleton = node_skeleton[raw$from],
    from = raw$from,
    to = raw$to,
    type = factor(branch_types[raw$branch_type], levels = branch_types),
    length = raw$length,
    euclidean_distance = euclidean,
    tortuosity = ifelse(euclidean > 0, raw$length / euclidean, NA_real_),
    pixels = raw$pixels,
    from_row = from_row,
    from_col = from_col,
    to_row = to_row,
    to_col = to_col,
    mean_distance = raw$mean_distance,
    min_distance = raw$min_distance,
    max_distance = raw$max_distance
  )
  paths <- data.frame(
    branch = raw$path_branch,
    step = raw$path_step,
    row = raw$path_row,
    col = raw$path_col,
    y = (raw$path_row - 1) * spacing[["row"]],
    x = (raw$path_col - 1) * spacing[["col"]]
  )
  structure(list(nodes = nodes, branches = branches, paths = paths, spacing = spacing),
            class = "skeleton_graph")
}

#' @export
print.skeleton_graph <- function(x, n = 10, ...) {
  skeletons <- if (nrow(x$nodes) > 0) max(x$nodes$skeleton) else 0
  unit <- if (!is.null(x$spacing) && any(x$spacing != 1)) {
    sprintf(", pixel %s x %s", format(x$spacing[[1]]), format(x$spacing[[2]]))
  } else ""
  cat(sprintf("<skeleton_graph: %d nodes, %d branches, %d %s%s>\n",
              nrow(x$nodes), nrow(x$branches), skeletons,
              if (skeletons == 1) "skeleton" else "skeletons", unit))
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
    vasko_abort("`graph` must be a skeleton_graph, as skeleton_graph() returns.")
  }
  check_graph_tables(graph, "graph", node_columns = c("node", "type"),
                     branch_columns = c("from", "to", "type"))
  if (!requireNamespace("igraph", quietly = TRUE)) {
    vasko_abort("skeleton_igraph() needs the igraph package.", "package")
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
#' from the end point to the junction pixel, in the unit of `spacing` (with
#' `spacing = 1`, 1 per axial and `sqrt(2)` per diagonal step). All short
#' spurs of one pass are removed together, so the result does not depend on
#' the order in which they are found; a small star whose arms are all short
#' shrinks to its junction. Removing spurs can turn a junction into a path
#' pixel and leave new short spurs behind: `max_iter` passes repeat the
#' pruning on what remains, and `Inf` repeats it until no short spur is
#' left. Outside the image is background, as in [skeleton_graph()]: a spur
#' that runs into the image border is pruned like any other.
#'
#' @section Corner cases:
#' * A 2 x 2 block is a junction (see [skeleton_classify()]), so a line
#'   that ends in a block is a spur from an end point to that junction: it
#'   is pruned when short, even with `short_components = "keep"`, and the
#'   block stays.
#' * `short_components = "drop"` applies on every pass. With `max_iter =
#'   Inf`, a star whose arms are all short therefore disappears completely:
#'   the first pass shrinks it to its junction, and the next one drops that
#'   junction as a short component.
#' * An isolated point or a lone block has no branch, and counts as shorter
#'   than any positive `min_length`: `"drop"` removes it for every
#'   `min_length > 0`.
#' * A component that is a junction carrying one loop, such as a ring on a
#'   2 x 2 block (the ring leaves the block from one pixel and comes back
#'   to another), is a `"junction-junction"` branch, not a ring of type
#'   `"cycle"`: `"drop"` keeps it however short, and pruning, which removes
#'   only terminal branches, keeps it too. A ring without a junction is
#'   dropped when shorter than `min_length`.
#'
#' @inheritParams skeleton_graph
#' @param min_length Terminal branches strictly shorter than this are
#'   removed: a single non-negative number, in the unit of `spacing`. `0`
#'   removes nothing.
#' @param max_iter The number of pruning passes: a single non-negative whole
#'   number, or `Inf` to prune until nothing changes. The default of one
#'   pass differs from [thin()]'s `Inf` on purpose: thinning to convergence
#'   stops by itself at one pixel width, but every pruning pass can turn a
#'   junction into a path pixel and so make a new, longer terminal branch
#'   out of what was left, which the next pass may cut again. Repeated
#'   passes thus eat into whole branches (a fork of short twigs on a short
#'   stem loses its twigs in the first pass and its stem in the second),
#'   while one pass removes exactly the spurs shorter than `min_length` in
#'   the skeleton as given.
#' @param short_components What to do with a component that is a single
#'   short branch or a single node: a line between two end points or a ring
#'   without a junction shorter than `min_length`, an isolated point, a lone
#'   junction (a 2 x 2 block). `"keep"` (the default) leaves it, `"drop"`
#'   removes it. A junction carrying one loop stays (see Corner cases).
#' @return An integer matrix of the shape and with the attributes of
#'   `image`, with the pruned pixels set to 0 and every other value kept.
#' @seealso [skeleton_graph()] for the branch lengths.
#' @export
#' @examples
#' spur <- matrix(c(0, 0, 0, 1, 0, 0, 0,
#'                  1, 1, 1, 1, 1, 1, 1,
#'                  0, 0, 0, 0, 0, 0, 0), nrow = 3, byrow = TRUE)
#' skeleton_prune(spur, min_length = 2)
#' # The spur is one pixel (3 um) high: kept at min_length = 2 um.
#' skeleton_prune(spur, min_length = 2, spacing = c(3, 1))
#' skeleton_prune(matrix(1, 1, 2), min_length = 2, short_components = "drop")
skeleton_prune <- function(image, min_length, max_iter = 1,
                           short_components = c("keep", "drop"), spacing = 1) {
  short_components <- check_choice(short_components)
  image <- check_image(image)
  ok <- is.numeric(min_length) && length(min_length) == 1L && !is.na(min_length) &&
    min_length >= 0
  if (!ok) {
    vasko_abort("`min_length` must be a single non-negative number.")
  }
  limit <- as_iteration_limit(max_iter)
  spacing <- skeleton_spacing(spacing)
  prune_skeleton_spacing_cpp(image, as.double(min_length), limit,
                             as.integer(short_components == "drop"), unname(spacing))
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
#' @param x A [skeleton_graph()], or a skeleton image from which one is
#'   made.
#' @param spacing The pixel size, when `x` is an image (see
#'   [skeleton_graph()]); a graph brings its own.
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
skeleton_summary <- function(x, spacing = 1) {
  if (inherits(x, "skeleton_graph")) {
    if (!missing(spacing)) {
      vasko_abort("`spacing` is taken from the graph: give it to `skeleton_graph()`.")
    }
    graph <- x
    check_graph_tables(graph, "x")
  } else {
    graph <- build_skeleton_graph(x, NULL, spacing, "x")
  }
  nodes <- graph$nodes
  branches <- graph$branches
  count <- if (nrow(nodes) > 0) max(nodes$skeleton) else 0
  per_node <- function(keep) as.numeric(tabulate(nodes$skeleton[keep], count))
  junction <- nodes$type == "junction"
  closed <- branches$from_row == branches$to_row & branches$from_col == branches$to_col
  inner_pixels <- branches$pixels - ifelse(closed, 1, 2)
  by_skeleton <- skeleton_summary_cpp(as.double(branches$from), as.double(branches$to),
                                      as.double(branches$length), as.double(nodes$skeleton))
  totals <- by_skeleton$total_length
  branch_count <- by_skeleton$branches
  pixels <- group_sums(nodes$pixels, nodes$skeleton, count) +
    group_sums(inner_pixels, nodes$skeleton[branches$from], count)
  data.frame(
    skeleton = as.numeric(seq_len(count)),
    branches = branch_count,
    end_points = per_node(nodes$type == "end"),
    junctions = per_node(junction),
    triple_points = per_node(junction & nodes$degree == 3),
    quadruple_points = per_node(junction & nodes$degree == 4),
    isolated_points = per_node(nodes$type == "isolated"),
    pixels = pixels,
    total_length = totals,
    mean_branch_length = ifelse(branch_count > 0, totals / branch_count, NA_real_),
    max_branch_length = by_skeleton$max_branch_length,
    longest_path = by_skeleton$length,
    longest_path_from = by_skeleton$from,
    longest_path_to = by_skeleton$to
  )
}

# Sums of whole numbers by group 1..count, 0 for a group without values.
group_sums <- function(values, group, count) {
  out <- numeric(count)
  if (length(values) == 0) return(out)
  sums <- rowsum(as.double(values), group, reorder = TRUE)
  out[as.integer(rownames(sums))] <- sums[, 1]
  out
}

# What skeleton_summary() and skeleton_igraph() read of a graph, checked
# so that a graph taken apart or built by hand gets an error naming `arg`.
check_graph_tables <- function(graph, arg, node_columns = c("node", "skeleton", "type", "pixels", "degree"),
                               branch_columns = c("from", "to", "length", "pixels", "from_row",
                                                  "from_col", "to_row", "to_col")) {
  problem <- function(what) {
    vasko_abort(sprintf(paste(
      "`%s` is not a whole skeleton_graph: %s.",
      "Make it with `skeleton_graph()` and keep its `nodes` and `branches` whole."), arg, what))
  }
  for (table in c("nodes", "branches")) {
    if (!is.data.frame(graph[[table]])) problem(sprintf("`%s$%s` is not a data frame", arg, table))
  }
  nodes <- graph$nodes
  branches <- graph$branches
  missing_nodes <- setdiff(node_columns, names(nodes))
  missing_branches <- setdiff(branch_columns, names(branches))
  if (length(missing_nodes) > 0) {
    problem(sprintf("`%s$nodes` has no column %s", arg,
                    paste0("`", missing_nodes, "`", collapse = ", ")))
  }
  if (length(missing_branches) > 0) {
    problem(sprintf("`%s$branches` has no column %s", arg,
                    paste0("`", missing_branches, "`", collapse = ", ")))
  }
  n <- nrow(nodes)
  whole <- function(v, upper) is.numeric(v) && !anyNA(v) && all(v >= 1 & v <= upper & v == floor(v))
  if (!identical(as.numeric(nodes$node), as.numeric(seq_len(n)))) {
    problem(sprintf("`%s$nodes$node` must number the nodes 1, 2, ...", arg))
  }
  if (!whole(nodes$skeleton, max(n, 1))) {
    problem(sprintf("`%s$nodes$skeleton` must hold skeleton numbers from 1 up", arg))
  }
  if (!whole(branches$from, n) || !whole(branches$to, n)) {
    problem(sprintf("`%s$branches$from` and `to` must be node numbers of `%s$nodes`", arg, arg))
  }
  length_ok <- is.numeric(branches$length) && all(is.finite(branches$length)) &&
    all(branches$length >= 0)
  if (!length_ok) problem(sprintf("`%s$branches$length` must be finite and non-negative", arg))
  if (any(nodes$skeleton[branches$from] != nodes$skeleton[branches$to])) {
    problem(sprintf("a branch of `%s` joins nodes of two skeletons", arg))
  }
  invisible(graph)
}

#' @rdname skeleton_summary
#' @export
summary.skeleton_graph <- function(object, ...) {
  skeleton_summary(object)
}
