#' Draw a binary image, with its skeleton on top
#'
#' Draws a binary image the right way up, row 1 at the top as the matrix
#' prints (base [graphics::image()] draws a matrix turned a quarter and
#' upside down), one square per pixel. A skeleton, if given, is drawn over
#' the image in a contrasting colour.
#'
#' The plot's coordinates are the matrix's: pixel `[r, c]` is centred at
#' `x = c`, `y = r`, with `y` growing downwards, so that
#' `points(col, row)` marks a pixel found with `which(arr.ind = TRUE)`.
#' On a device smaller than the image, thin lines may drop out of the
#' picture; draw a crop or a larger device to see every pixel.
#'
#' @param image A binary image: a numeric or logical matrix, non-zero for
#'   foreground.
#' @param skeleton `NULL`, or a matrix of the same shape to draw over the
#'   image (non-zero pixels), such as the result of [thin()]; the result of
#'   [medial_axis()] is taken too.
#' @param col Three colours: background, foreground, skeleton.
#' @param main A title, or `NULL`.
#' @param frame If `TRUE`, a box is drawn round the image.
#' @return `NULL`, invisibly; called for the picture.
#' @seealso [plot_distance()], [sketch()].
#' @export
#' @examples
#' plot_binary(word, thin(word), main = "word and its skeleton")
plot_binary <- function(image, skeleton = NULL,
                        col = c("white", "grey75", "firebrick"),
                        main = NULL, frame = TRUE) {
  level <- pixel_levels(image, skeleton)
  if (!is.character(col) || length(col) != 3L) {
    vasko_abort("`col` must be three colours: background, foreground, skeleton.")
  }
  colours <- matrix(col[level], nrow(image), ncol(image))
  pixel_window(dim(image), main = main)
  draw_pixels(colours, frame = frame)
  invisible(NULL)
}

#' Draw a distance map with a colour scale
#'
#' Draws a distance map, such as [distance_transform()] returns it, the
#' right way up (row 1 at the top) with a colour bar on the right. Pixels
#' at distance 0 (the background) get the lowest colour; `Inf` (an image
#' without background) is drawn in `inf_col`.
#'
#' @param distance A numeric matrix of distances, or the result of
#'   [medial_axis()] (its `distance` is drawn, with the axis on top).
#' @param col The colour scale, lowest distance first.
#' @param skeleton `NULL`, or a matrix of the same shape whose non-zero
#'   pixels are drawn on top in `skeleton_col`. Taken from a [medial_axis()]
#'   result when `distance` is one.
#' @param skeleton_col The colour of the skeleton.
#' @param inf_col The colour of infinite distances.
#' @param legend If `TRUE`, a colour bar is drawn right of the map.
#' @inheritParams plot_binary
#' @return `NULL`, invisibly; called for the picture.
#' @seealso [plot_binary()].
#' @export
#' @examples
#' plot_distance(distance_transform(word), main = "Euclidean distance")
#' plot_distance(medial_axis(word), main = "medial axis")
plot_distance <- function(distance, col = grDevices::hcl.colors(64, "viridis"),
                          skeleton = NULL, skeleton_col = "white", inf_col = "grey50",
                          legend = TRUE, main = NULL, frame = TRUE) {
  if (is.list(distance) && !is.null(distance$distance)) {
    if (is.null(skeleton)) skeleton <- distance$skeleton
    distance <- distance$distance
  }
  if (!is.matrix(distance) || !is.numeric(distance)) {
    vasko_abort("`distance` must be a numeric matrix or the result of `medial_axis()`.", "image")
  }
  if (!is.null(skeleton)) check_same_shape(skeleton, distance, "skeleton", "distance")
  if (!is.character(col) || length(col) < 2L) {
    vasko_abort("`col` must be at least two colours.")
  }
  check_flag(legend, "legend")
  finite <- distance[is.finite(distance)]
  top <- if (length(finite) > 0 && max(finite) > 0) max(finite) else 1
  step <- pmin(length(col), floor(distance / top * length(col)) + 1)
  colours <- matrix(col[step], nrow(distance), ncol(distance))
  colours[is.infinite(distance)] <- inf_col
  colours[is.na(distance) & !is.infinite(distance)] <- NA
  if (!is.null(skeleton)) colours[is.na(skeleton) | skeleton != 0] <- skeleton_col
  size <- dim(distance)
  bar <- colour_bar_place(size, legend)
  pixel_window(size, main = main, extra_width = bar$space)
  draw_pixels(colours, frame = frame)
  if (legend) draw_colour_bar(col, top, bar)
  invisible(NULL)
}

# 1 for background, 2 for foreground and 3 for the skeleton drawn over it;
# `skeleton` may be NULL, a matrix or a medial_axis() result.
pixel_levels <- function(image, skeleton) {
  image <- check_image(image)
  if (is.list(skeleton) && !is.null(skeleton$skeleton)) skeleton <- skeleton$skeleton
  level <- matrix(ifelse(is.na(image) | image != 0, 2L, 1L), nrow(image), ncol(image))
  if (!is.null(skeleton)) {
    skeleton <- check_same_shape(skeleton, image, "skeleton", "image")
    level[is.na(skeleton) | skeleton != 0] <- 3L
  }
  level
}

check_same_shape <- function(x, like, arg, like_arg) {
  x <- check_image(x, arg)
  if (!identical(dim(x), dim(like))) {
    vasko_abort(sprintf("`%s` must have the same dimensions as `%s`.", arg, like_arg), "image")
  }
  x
}

# A fresh plot whose coordinates are those of the matrix, row 1 at the top.
pixel_window <- function(size, main, extra_width = 0) {
  graphics::plot.new()
  graphics::plot.window(xlim = c(0.5, size[[2]] + 0.5 + extra_width),
                        ylim = c(size[[1]] + 0.5, 0.5), asp = 1,
                        xaxs = "i", yaxs = "i")
  if (!is.null(main)) graphics::title(main = main)
}

draw_pixels <- function(colours, frame) {
  size <- dim(colours)
  if (all(size > 0)) {
    graphics::rasterImage(grDevices::as.raster(colours), 0.5, size[[1]] + 0.5,
                          size[[2]] + 0.5, 0.5, interpolate = FALSE)
  }
  if (frame) {
    graphics::rect(0.5, size[[1]] + 0.5, size[[2]] + 0.5, 0.5, border = "grey40")
  }
}

# Room for the colour bar: a bar a twentieth of the longer side wide, a gap
# before it and room for its labels after it.
colour_bar_place <- function(size, legend) {
  if (!legend) return(list(space = 0))
  unit <- max(size, 1) / 20
  left <- size[[2]] + 0.5 + unit
  list(left = left, right = left + unit, space = 4 * unit, bottom = size[[1]] + 0.5)
}

draw_colour_bar <- function(col, top, bar) {
  bottom <- bar$bottom
  scale <- grDevices::as.raster(matrix(rev(col), ncol = 1))
  graphics::rasterImage(scale, bar$left, bottom, bar$right, 0.5, interpolate = FALSE)
  graphics::rect(bar$left, bottom, bar$right, 0.5, border = "grey40")
  ticks <- pretty(c(0, top), n = 4)
  ticks <- ticks[ticks <= top]
  at <- bottom - ticks / top * (bottom - 0.5)
  graphics::segments(bar$right, at, bar$right + (bar$right - bar$left) * 0.3, at, col = "grey40")
  graphics::text(bar$right + (bar$right - bar$left) * 0.4, at, format(ticks),
                 adj = c(0, 0.5), cex = 0.7, xpd = NA)
}

#' A console view of a small binary image
#'
#' Prints a binary image as text, one character per pixel, row 1 at the
#' top: `.` for background, `#` for foreground and `o` for a skeleton
#' drawn over it. An image wider than `width` characters is shrunk by an
#' integer factor first: a character then stands for a block of pixels and
#' shows the most telling pixel in it (skeleton over foreground over
#' background).
#'
#' @inheritParams plot_binary
#' @param chars Three characters: background, foreground, skeleton.
#' @param width The widest line to print, in characters.
#' @return The lines of the picture, invisibly, as a character vector (without
#'   the note printed above a shrunk image).
#' @seealso [plot_binary()] for a picture.
#' @export
#' @examples
#' bar <- matrix(0L, 5, 9)
#' bar[2:4, 2:8] <- 1L
#' sketch(bar, thin(bar))
#' sketch(word, thin(word), width = 70)
sketch <- function(image, skeleton = NULL, chars = c(".", "#", "o"),
                   width = getOption("width", 80)) {
  level <- pixel_levels(image, skeleton)
  if (!is.character(chars) || length(chars) != 3L || any(nchar(chars) != 1L)) {
    vasko_abort("`chars` must be three single characters: background, foreground, skeleton.")
  }
  check_number(width, "width", lower = 1)
  factor <- max(1L, as.integer(ceiling(ncol(image) / floor(width))))
  if (factor > 1L) {
    level <- block_max(level, factor)
    cat(sprintf("(%d x %d image, one character per %d x %d block)\n",
                nrow(image), ncol(image), factor, factor))
  }
  lines <- if (nrow(level) == 0L) character(0) else
    apply(matrix(chars[level], nrow(level), ncol(level)), 1, paste, collapse = "")
  writeLines(lines)
  invisible(lines)
}

# The largest value in each factor x factor block (the last blocks may be
# smaller).
block_max <- function(m, factor) {
  row_block <- (seq_len(nrow(m)) - 1L) %/% factor + 1L
  col_block <- (seq_len(ncol(m)) - 1L) %/% factor + 1L
  out <- matrix(0L, max(row_block), max(col_block))
  for (i in seq_len(nrow(m))) {
    rows <- out[row_block[[i]], ]
    cols <- tapply(m[i, ], col_block, max)
    out[row_block[[i]], ] <- pmax(rows, as.integer(cols))
  }
  out
}
