# The graph of a skeleton's branches, in units of a pixel spacing, and the
# checks of a graph that other calls read.

skeleton_graph_cpp <- function(image, distance) {
  .Call(`_vasko_skeleton_graph_cpp`, image, distance)
}

skeleton_graph_spacing_cpp <- function(image, distance, spacing) {
  .Call(`_vasko_skeleton_graph_spacing_cpp`, image, distance, spacing)
}

# The pixel size c(row = , col = ), or for a volume c(row = , col = ,
# slice = ), checked by the package's one spacing validator.
skeleton_spacing <- function(spacing, arg = "spacing", dims = NULL) {
  pixel <- check_spacing(spacing, dims, arg = arg)
  if (length(pixel) == 3L) return(c(row = pixel[[1]], col = pixel[[2]], slice = pixel[[3]]))
  c(row = pixel[[1]], col = pixel[[2]])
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
#' @section Volumes:
#' A volume (see [as_volume()]) is a skeleton of voxels, 26-connected: the
#' rules above hold with voxels for pixels. A diagonal link is dropped when
#' a skeleton voxel lies on a shorter way between the two voxels (one step
#' along some, not all, of the axes they differ in), a 2 x 2 square in any
#' plane of two axes is a junction, and linked junction voxels form one
#' junction. Every step counts its true length under the voxel size
#' `c(row, col, slice)`: `spacing[3]` along slices, `sqrt(spacing[1]^2 +
#' spacing[3]^2)` for a diagonal step of rows and slices, and
#' `sqrt(sum(spacing^2))` for a step through a corner. The tables then
#' carry a `slice` beside every row and column (`nodes$slice`,
#' `branches$from_slice` and `to_slice`, `paths$slice`) and `paths$z =
#' (slice - 1) * spacing[3]`; junction centres are nearest the centroid in
#' three dimensions. Branches leaving the same voxel follow their first
#' step's direction: the eight of its slice clockwise from north, then the
#' slice before (straight back first), then the slice after. A volume of
#' one slice has the tables of the matrix, with the slice columns added.
#' `distance` is then a 3-D distance map of the volume's shape, such as a
#' Euclidean distance transform of the shape in the same units, whose values
#' along a branch are its local radius.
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
#'   shape the skeleton came from (for a volume a 3-D array). Its values
#'   along each branch give the branch's local half-width (the radius of
#'   the largest disc or ball centred there that fits in the shape; the
#'   width is twice that).
#' @param spacing The size of a pixel: one positive number, or two, the
#'   height of a pixel (from one row to the next) and its width (from one
#'   column to the next); for a volume one or three, c(row, col, slice).
#'   Lengths are in its unit. By default the spacing a volume carries
#'   ([image_spacing()]), 1 for a matrix.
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
#'   * `spacing`: the pixel size, `c(row = , col = )`, for a volume `c(row
#'     = , col = , slice = )`.
#'
#'   A volume's tables also have the columns of its slices (see Volumes).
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
#'
#' # A volume: three axes crossing, voxels of 0.5 x 0.5 x 2 um.
#' cross <- array(0L, c(5, 5, 5))
#' cross[3, 3, ] <- 1L
#' cross[3, , 3] <- 1L
#' cross[, 3, 3] <- 1L
#' g3 <- skeleton_graph(as_volume(cross, spacing = c(0.5, 0.5, 2)))
#' g3$branches[c("type", "length", "from_slice", "to_slice")]
skeleton_graph <- function(image, distance = NULL, spacing = image_spacing(image)) {
  force(spacing)
  build_skeleton_graph(image, distance, spacing, "image")
}

# skeleton_graph() for a caller whose image argument is called `arg`.
build_skeleton_graph <- function(image, distance, spacing, arg) {
  skeleton_graph_tables(skeleton_input(image, arg), distance, spacing, arg)
}

# A skeleton checked as check_image() checks it. check_image() hands a
# volume back as a plain copy of its voxels; the compiled routines read
# only its values and dim, and take every non-zero voxel for the skeleton
# (so 0/255 reads as 0/1), so a volume that passes the check goes on as it
# is, without that copy. A caller that keeps the values (pruning) takes
# 0/255 as check_image() turns it into 0/1.
skeleton_input <- function(image, arg, as_0_255 = TRUE) {
  if (is_volume(image) && (is.raw(image) || is.logical(image) || is.numeric(image))) {
    values <- pixel_values_cpp(image)
    binary <- is.logical(image) || values[["zero_one"]] == 1 ||
      as_0_255 && values[["zero_255"]] == 1
    if (values[["missing"]] == 0 && binary) return(image)
  }
  check_image(image, arg, volume = TRUE)
}

# The graph of an image checked already: the compiled routine returns the
# finished columns of every table, in their order; here they are only
# wrapped. With `classes`, the pixel classes of skeleton_classify() come
# along as the graph's attribute "classes", found in the same pass.
skeleton_graph_tables <- function(image, distance, spacing, arg, classes = FALSE) {
  if (length(dim(image)) == 3L) {
    return(volume_graph_tables(image, distance, spacing, arg, classes))
  }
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
  tables <- if (classes) {
    skeleton_graph_classes_cpp(image, distance, unname(spacing))
  } else {
    skeleton_graph_spacing_cpp(image, distance, unname(spacing))
  }
  graph_of_tables(tables, spacing, classes)
}

# The compiled tables as a skeleton_graph.
graph_of_tables <- function(tables, spacing, classes) {
  graph <- structure(list(nodes = data.frame(tables$nodes), branches = data.frame(tables$branches),
                          paths = data.frame(tables$paths), spacing = spacing),
                     class = "skeleton_graph")
  if (classes) attr(graph, "classes") <- tables$classes
  graph
}

# The same for a volume (a plain array): the tables carry slices, and with
# `classes` the attribute "classes" holds their projection along the
# slices, the picture's classes, never an array of the volume's size.
volume_graph_tables <- function(image, distance, spacing, arg, classes) {
  spacing <- skeleton_spacing(spacing, dims = dim(image))
  if (!is.null(distance)) {
    ok <- (is.numeric(distance) || is.logical(distance)) &&
      identical(as.integer(dim(distance)), dim(image))
    if (!ok) {
      vasko_abort(sprintf("`distance` must be NULL or a numeric array of the shape of `%s`.", arg))
    }
    if (!is.double(distance) || is.object(distance)) distance <- array(as.double(distance), dim(image))
  }
  tables <- skeleton_graph_3d_cpp(image, distance, unname(spacing), classes)
  graph_of_tables(tables, spacing, classes)
}

#' @export
print.skeleton_graph <- function(x, n = 10, ...) {
  skeletons <- if (nrow(x$nodes) > 0) max(x$nodes$skeleton) else 0
  unit <- if (!is.null(x$spacing) && any(x$spacing != 1)) {
    sprintf(", %s %s", if (length(x$spacing) == 3L) "voxel" else "pixel",
            paste(vapply(x$spacing, format, ""), collapse = " x "))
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
#' of a bipartite graph. The graph of a volume gives its vertices a `slice`
#' beside `row` and `col`. Needs the igraph package.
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

