# The branches of a skeleton graph as line geometries for sf.

#' The branches of a skeleton as lines for sf
#'
#' One `LINESTRING` per branch of [skeleton_graph()], through the centres of
#' its pixels in order, with the columns of `graph$branches` beside it: an
#' sf data frame to map, buffer, intersect with regions or write to a
#' GeoPackage or shapefile with `sf::st_write()`. Needs the sf package.
#'
#' Coordinates are those of `graph$paths`, in the unit of the graph's
#' spacing and measured from the centre of the top-left pixel: `x` along the
#' columns and `y` down the rows, as in the image (and in skan's
#' `path_coordinates()` times its spacing). GIS software draws `y` upwards,
#' so such a map shows the image upside down; `y_axis = "up"` negates `y`,
#' which draws it the right way up. The lines have no coordinate reference
#' system (`NA`): they are in image units, not on the Earth.
#'
#' The lines are two-dimensional: the graph of a volume, whose branches
#' run through slices, gets an error (sf measures lengths and areas in the
#' plane only); its `paths` table has the x, y and z of every voxel.
#'
#' A line starts and ends on its end nodes' pixels; a ring's line is
#' closed. Nodes with no branch (isolated points, a lone 2 x 2 block) have
#' no line; `graph$nodes` lists them.
#'
#' @param x A [skeleton_graph()], or a skeleton image from which one is
#'   made.
#' @param spacing The pixel size, when `x` is an image (see
#'   [skeleton_graph()]); a graph brings its own.
#' @param y_axis `"down"` (the default) keeps `y` growing down the rows as
#'   in `graph$paths`; `"up"` negates it.
#' @return An `sf` object with one row per branch: the columns of
#'   `graph$branches` and a `geometry` column of `LINESTRING`s.
#' @seealso [skeleton_graph()] for the tables, [skeleton_igraph()] for the
#'   graph as igraph sees it.
#' @export
#' @examples
#' plus <- matrix(c(0, 1, 0,
#'                  1, 1, 1,
#'                  0, 1, 0), nrow = 3, byrow = TRUE)
#' if (requireNamespace("sf", quietly = TRUE)) {
#'   lines <- skeleton_lines(plus, spacing = 0.5)
#'   sf::st_length(lines)
#' }
skeleton_lines <- function(x, spacing = 1, y_axis = c("down", "up")) {
  y_axis <- check_choice(y_axis)
  if (inherits(x, "skeleton_graph")) {
    if (!missing(spacing)) {
      vasko_abort("`spacing` is taken from the graph: give it to `skeleton_graph()`.")
    }
    graph <- x
    check_graph_tables(graph, "x", node_columns = "node", branch_columns = c("branch", "from", "to"))
    paths <- graph$paths
    ok <- is.data.frame(paths) && all(c("branch", "row", "col") %in% names(paths)) &&
      all(paths$branch %in% graph$branches$branch)
    if (!ok) {
      vasko_abort(paste(
        "`x$paths` must be the paths of `x`'s branches, with columns `branch`, `row` and `col`.",
        "Make it with `skeleton_graph()`."))
    }
  } else {
    graph <- build_skeleton_graph(x, NULL, spacing, "x")
  }
  if (length(graph$spacing) == 3L || !is.null(graph$paths$slice)) {
    vasko_abort(paste(
      "`x` is the skeleton of a volume: skeleton_lines() makes two-dimensional lines only,",
      "and sf would measure them in the plane. Use `graph$paths` (x, y and z of every voxel)",
      "or a matrix skeleton."), "image")
  }
  if (!requireNamespace("sf", quietly = TRUE)) {
    vasko_abort("skeleton_lines() needs the sf package.", "package")
  }
  paths <- graph$paths
  pixel <- if (is.null(graph$spacing)) c(row = 1, col = 1) else graph$spacing
  px <- if (is.null(paths$x)) (paths$col - 1) * pixel[["col"]] else paths$x
  py <- if (is.null(paths$y)) (paths$row - 1) * pixel[["row"]] else paths$y
  if (y_axis == "up") py <- -py
  steps <- split(seq_len(nrow(paths)), factor(paths$branch, levels = graph$branches$branch))
  lines <- lapply(steps, function(i) {
    structure(cbind(px[i], py[i]), class = c("XY", "LINESTRING", "sfg"))
  })
  names(lines) <- NULL
  sf::st_sf(graph$branches, geometry = sf::st_sfc(lines, crs = sf::NA_crs_))
}
