#' Draw a skeleton's analysis: branches coloured, end points and junctions
#' marked
#'
#' Draws a skeleton the right way up (row 1 at the top, as [plot_binary()]
#' does), over the image it came from if given, with every branch in a
#' colour: by its type, or by any column of the branch table of
#' [skeleton_graph()] (a column of numbers gets a colour scale, anything
#' else one colour per value). End points are marked with circles and
#' junctions with squares, at the node positions of the graph.
#'
#' The plot's coordinates are the matrix's, as in [plot_binary()]: pixel
#' `[r, c]` is centred at `x = c`, `y = r`, so `points(col, row)` adds marks
#' from any table of the graph. Junction pixels are drawn in `junction_col`
#' and isolated points in `isolated_col`; every other skeleton pixel takes
#' the colour of its branch. A skeleton much larger than the device is
#' reduced by blocks as in [plot_binary()]: a block shows a junction, else
#' an isolated point, else a branch, else the image. `lwd > 0` draws every
#' branch as a line through its pixels as well.
#'
#' A volume's skeleton is drawn as its projection along the slices: every
#' pixel of the picture shows what lies in any slice behind it (a junction
#' over an isolated point over a branch, the branch listed last among
#' branches), over the projection of `image` (foreground in any slice), and
#' the marks sit at the nodes' rows and columns. The projection is made in
#' one pass over the voxels, at the picture's rows and columns, and then
#' reduced to the device as for a matrix.
#'
#' @param skeleton A skeleton: a numeric or logical matrix, non-zero on the
#'   skeleton, or a [medial_axis()] result (its distance map is then used
#'   for the graph's widths unless `distance` is given), or a volume (see
#'   [as_volume()]), drawn as its projection.
#' @param image `NULL`, or the binary image (or volume) the skeleton came
#'   from, of the same shape, drawn underneath.
#' @param colour_by `"type"` (the default), or the name of any column of
#'   `graph$branches`: `"length"`, `"tortuosity"`, `"mean_distance"`, a
#'   column of your own, ...
#' @param graph The [skeleton_graph()] of `skeleton`; by default made from
#'   it with `distance` and `spacing`. Give it to colour by a column you
#'   added to its branch table.
#' @param distance,spacing Passed to [skeleton_graph()] when `graph` is not
#'   given.
#' @param col Colours of the branches: for `colour_by = "type"` or another
#'   column of categories, one colour per category (named by category, or
#'   in the order of the categories); for a column of numbers, the colour
#'   scale, lowest value first.
#' @param image_col Two colours: the image's background and foreground.
#' @param junction_col,end_col,isolated_col Colours of junctions, of the
#'   end point marks and of isolated points.
#' @param na_col The colour of branches whose value is `NA`.
#' @param marks If `TRUE`, end points and junctions are marked.
#' @param cex The size of the marks, from 0 to 100.
#' @param lwd If positive, every branch is also drawn as a line of this
#'   width, at most 100.
#' @param legend If `TRUE`, a legend (categories) or a colour bar (numbers)
#'   is drawn right of the image.
#' @inheritParams plot_binary
#' @return The graph that was drawn, invisibly; called for the picture.
#' @seealso [skeleton_graph()] for the table behind the colours,
#'   [plot_binary()] for the skeleton alone.
#' @export
#' @examples
#' skeleton <- thin(vessels)
#' plot_skeleton(skeleton, vessels, main = "branches by type")
#' plot_skeleton(skeleton, vessels, colour_by = "length", lwd = 2)
plot_skeleton <- function(skeleton, image = NULL, colour_by = "type", graph = NULL,
                          distance = NULL, spacing = image_spacing(skeleton), col = NULL,
                          image_col = c("white", "grey85"), junction_col = "black",
                          end_col = "white", isolated_col = "black", na_col = "grey50",
                          marks = TRUE, cex = 0.8, lwd = 0, legend = TRUE,
                          main = NULL, frame = TRUE) {
  if (is.list(skeleton) && !is.null(skeleton$skeleton)) {
    if (is.null(distance)) distance <- skeleton$distance
    skeleton <- skeleton$skeleton
  }
  force(spacing)
  # Checked once here; the graph and the pixel classes take it as it is.
  skeleton <- skeleton_input(skeleton, "skeleton")
  volume <- length(dim(skeleton)) == 3L
  if (!is.null(image)) {
    image <- if (volume) check_image(image, volume = TRUE) else binary_as_it_is(image)
    if (!identical(dim(image), dim(skeleton))) {
      vasko_abort("`image` must have the same dimensions as `skeleton`.")
    }
    if (volume) {
      # The maximum projection along the slices: foreground in any slice.
      image <- volume_projections_cpp(image)$slices
      image[is.na(image)] <- 0
    }
  }
  if (is.null(graph)) {
    graph <- skeleton_graph_tables(skeleton, distance, spacing, "skeleton", classes = TRUE)
    classes <- attr(graph, "classes")
    attr(graph, "classes") <- NULL
  } else if (!inherits(graph, "skeleton_graph")) {
    vasko_abort("`graph` must be NULL or a skeleton_graph, as skeleton_graph() returns.")
  } else {
    classes <- NULL
  }
  branches <- graph$branches
  ok <- is.character(colour_by) && length(colour_by) == 1L && colour_by %in% names(branches)
  if (!ok) {
    vasko_abort(sprintf("`colour_by` must be \"type\" or a column of the branch table: %s.",
                           paste0("\"", names(branches), "\"", collapse = ", ")))
  }
  paths <- graph$paths
  fits <- nrow(paths) == 0 ||
    (!anyNA(paths$row) && !anyNA(paths$col) && !anyNA(paths$branch) &&
       min(paths$row, paths$col, paths$branch) >= 1 &&
       max(paths$row) <= nrow(skeleton) && max(paths$col) <= ncol(skeleton))
  if (!fits) vasko_abort("`graph` must be the graph of `skeleton`: its pixels lie outside.")
  check_colours(image_col, "image_col", 2L, "two colours: background, foreground")
  for (arg in c("junction_col", "end_col", "isolated_col", "na_col")) {
    check_colours(get(arg), arg, 1L, "one colour")
  }
  check_flag(marks, "marks")
  check_flag(legend, "legend")
  check_flag(frame, "frame")
  # Marks and lines beyond a hundred times their usual size cover the picture.
  check_number(cex, "cex", lower = 0, upper = 100)
  check_number(lwd, "lwd", lower = 0, upper = 100)

  scale <- branch_colour_scale(branches[[colour_by]], colour_by, col, na_col)
  size <- dim(skeleton)[1:2]
  bar <- colour_bar_place(size, legend)
  pixel_window(size, main = main, extra_width = bar$space)
  if (is.null(classes)) {
    classes <- if (volume) skeleton_class_projection_cpp(skeleton) else skeleton_classes_cpp(skeleton)
  }
  colours <- skeleton_pixel_colours(classes, image, graph, scale$branch, image_col,
                                    junction_col, isolated_col, picture_factor(size))
  draw_pixels(colours, size, frame = frame)
  if (lwd > 0) draw_branch_lines(graph$paths, scale$branch, lwd)
  if (marks) draw_node_marks(graph$nodes, junction_col, end_col, cex)
  if (legend) {
    if (scale$continuous) {
      draw_range_bar(scale$palette, scale$range, bar)
      graphics::text(bar$left, 0.5, colour_by, adj = c(0, -0.6), cex = 0.7, xpd = NA)
    } else {
      shown <- c(end = any(graph$nodes$type == "end"),
                 junction = any(graph$nodes$type == "junction"))
      draw_category_legend(scale, bar, if (marks) shown else c(end = FALSE, junction = FALSE),
                           junction_col, end_col, cex)
    }
  }
  invisible(graph)
}

# The colour of every branch, and what the legend needs: for numbers a
# palette over their finite range, for anything else one colour per level.
branch_colour_scale <- function(values, name, col, na_col) {
  if (is.numeric(values)) {
    palette <- if (is.null(col)) grDevices::hcl.colors(64, "viridis") else col
    check_colours(palette, "col", NA, "at least two colours for a column of numbers",
                  min_length = 2L)
    finite <- values[is.finite(values)]
    range <- if (length(finite) > 0) range(finite) else c(0, 1)
    span <- if (range[[2]] > range[[1]]) range[[2]] - range[[1]] else 1
    step <- pmin(length(palette), floor((values - range[[1]]) / span * length(palette)) + 1)
    branch <- palette[step]
    branch[!is.finite(values)] <- na_col
    return(list(continuous = TRUE, branch = branch, palette = palette, range = range))
  }
  levels <- if (is.factor(values)) levels(values) else sort(unique(as.character(values)))
  palette <- if (!is.null(col)) col else if (identical(levels, names(branch_type_colours))) {
    branch_type_colours
  } else {
    grDevices::hcl.colors(max(1L, length(levels)), "Dark 3")[seq_along(levels)]
  }
  if (!is.character(palette) || (is.null(names(palette)) && length(palette) < length(levels))) {
    vasko_abort(sprintf("`col` must give a colour to each value of `%s`.", name))
  }
  check_colours(palette, "col", length(palette), sprintf("colours for the values of `%s`", name))
  if (is.null(names(palette))) names(palette) <- levels[seq_along(palette)]
  missing_levels <- setdiff(levels, names(palette))
  if (length(missing_levels) > 0) {
    vasko_abort(sprintf("`col` has no colour for %s.",
                           paste0("\"", missing_levels, "\"", collapse = ", ")))
  }
  branch <- unname(palette[as.character(values)])
  branch[is.na(values)] <- na_col
  shown <- levels[levels %in% as.character(values)]
  list(continuous = FALSE, branch = branch, levels = shown, palette = palette[shown])
}

# Okabe and Ito's colours, distinct also for colour-blind readers.
branch_type_colours <- c("end-end" = "#009E73", "end-junction" = "#0072B2",
                         "junction-junction" = "#D55E00", "cycle" = "#CC79A7")

# One colour per block of factor x factor pixels: a junction over an
# isolated point over a branch over the image.
skeleton_pixel_colours <- function(classes, image, graph, branch_colours, image_col,
                                   junction_col, isolated_col, factor) {
  paths <- graph$paths
  codes <- block_skeleton_cpp(image, classes, as.integer(paths$row),
                              as.integer(paths$col), as.integer(paths$branch), factor)
  colours <- matrix(image_col[[1]], nrow(codes), ncol(codes))
  colours[codes == -1L] <- image_col[[2]]
  on_branch <- codes > 0L
  colours[on_branch] <- branch_colours[codes[on_branch]]
  colours[codes == -2L] <- isolated_col
  colours[codes == -3L] <- junction_col
  colours
}

draw_branch_lines <- function(paths, branch_colours, lwd) {
  if (nrow(paths) < 2L) return(invisible())
  n <- nrow(paths)
  same <- paths$branch[-1] == paths$branch[-n]
  from <- which(same)
  graphics::segments(paths$col[from], paths$row[from], paths$col[from + 1], paths$row[from + 1],
                     col = branch_colours[paths$branch[from]], lwd = lwd, lend = "round")
}

draw_node_marks <- function(nodes, junction_col, end_col, cex) {
  ends <- nodes[nodes$type == "end", ]
  junctions <- nodes[nodes$type == "junction", ]
  graphics::points(ends$col, ends$row, pch = 21, bg = end_col, col = "black", cex = cex)
  graphics::points(junctions$col, junctions$row, pch = 22, bg = junction_col, col = "black",
                   cex = cex)
}

# A colour bar from the lowest to the highest value, beside the image.
draw_range_bar <- function(palette, range, bar) {
  bottom <- bar$bottom
  scale <- grDevices::as.raster(matrix(rev(palette), ncol = 1))
  graphics::rasterImage(scale, bar$left, bottom, bar$right, 0.5, interpolate = FALSE)
  graphics::rect(bar$left, bottom, bar$right, 0.5, border = "grey40")
  span <- if (range[[2]] > range[[1]]) range[[2]] - range[[1]] else 1
  ticks <- pretty(range, n = 4)
  ticks <- ticks[ticks >= range[[1]] & ticks <= range[[1]] + span]
  at <- bottom - (ticks - range[[1]]) / span * (bottom - 0.5)
  tick <- (bar$right - bar$left) * 0.3
  graphics::segments(bar$right, at, bar$right + tick, at, col = "grey40")
  graphics::text(bar$right + tick * 4 / 3, at, format(ticks), adj = c(0, 0.5), cex = 0.7,
                 xpd = NA)
}

# Categories, then the marks that the picture shows.
draw_category_legend <- function(scale, bar, marks, junction_col, end_col, cex) {
  labels <- scale$levels
  fill <- unname(scale$palette)
  pch <- rep(15, length(labels))
  bg <- rep(NA, length(labels))
  outline <- fill
  if (marks[["end"]]) {
    labels <- c(labels, "end point")
    pch <- c(pch, 21)
    bg <- c(bg, end_col)
    outline <- c(outline, "black")
  }
  if (marks[["junction"]]) {
    labels <- c(labels, "junction")
    pch <- c(pch, 22)
    bg <- c(bg, junction_col)
    outline <- c(outline, "black")
  }
  if (length(labels) == 0) return(invisible())
  graphics::legend(bar$left, 0.5, legend = labels, pch = pch, col = outline, pt.bg = bg,
                   pt.cex = cex * 1.2, cex = 0.7, bty = "n", xpd = NA, yjust = 1)
}
