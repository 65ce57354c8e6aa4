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
#'
#' An image with at least twice as many pixels as the device has across
#' the plot (taking 300 per inch on pdf, svg and postscript) is reduced
#' first: each picture pixel then stands for a square block of image pixels
#' and shows the most telling one (skeleton over foreground over
#' background), so one-pixel lines stay visible and a 20000 x 20000 image
#' costs no more than a small picture. Draw a crop or a larger device to
#' see every pixel.
#'
#' @param image A binary image: a numeric or logical matrix, non-zero for
#'   foreground.
#' @param skeleton `NULL`, or a matrix of the same shape to draw over the
#'   image (non-zero pixels), such as the result of [thin()]; the result of
#'   [medial_axis()] is taken too.
#' @param col Three colours: background, foreground, skeleton (names,
#'   `"#RRGGBB"` or `NA` for transparent).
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
  image <- binary_as_it_is(image)
  skeleton <- overlay_skeleton(skeleton, image, "image")
  check_colours(col, "col", 3L, "three colours: background, foreground, skeleton")
  check_flag(frame, "frame")
  size <- dim(image)
  pixel_window(size, main = main)
  factor <- picture_factor(size)
  level <- block_levels_cpp(image, skeleton, factor)
  draw_pixels(matrix(col[level], nrow(level), ncol(level)), size, frame = frame)
  invisible(NULL)
}

#' Draw a distance map with a colour scale
#'
#' Draws a distance map, such as [distance_transform()] returns it, the
#' right way up (row 1 at the top) with a colour bar on the right. Pixels
#' at distance 0 (the background) get the lowest colour; `Inf` (an image
#' without background) is drawn in `inf_col`. A map much larger than the
#' device is reduced as in [plot_binary()], each block showing its largest
#' distance (and the skeleton, if any of its pixels is on it).
#'
#' @param image A distance map: a numeric matrix of distances (0 or more;
#'   `NA` is drawn transparent), or the result of [medial_axis()] (its
#'   `distance` is drawn, with the axis on top).
#' @param col The colour scale, lowest distance first.
#' @param skeleton `NULL`, or a matrix of the same shape whose non-zero
#'   pixels are drawn on top in `skeleton_col`. Taken from a [medial_axis()]
#'   result when `distance` is one.
#' @param skeleton_col The colour of the skeleton.
#' @param inf_col The colour of infinite distances.
#' @param legend If `TRUE`, a colour bar is drawn right of the map.
#' @param distance Deprecated: the old name of `image`.
#' @inheritParams plot_binary
#' @return `NULL`, invisibly; called for the picture.
#' @seealso [plot_binary()].
#' @export
#' @examples
#' plot_distance(distance_transform(word), main = "Euclidean distance")
#' plot_distance(medial_axis(word), main = "medial axis")
plot_distance <- function(image, col = grDevices::hcl.colors(64, "viridis"),
                          skeleton = NULL, skeleton_col = "white", inf_col = "grey50",
                          legend = TRUE, main = NULL, frame = TRUE, distance) {
  if (!missing(distance)) {
    image <- vasko_renamed_argument("plot_distance", "distance", "image", distance,
                                    !missing(image), "the distance map")
  }
  distance <- image
  if (is.list(distance) && !is.null(distance$distance)) {
    if (is.null(skeleton)) skeleton <- distance$skeleton
    distance <- distance$distance
  }
  if (!is.matrix(distance) || !is.numeric(distance) || is.object(distance)) {
    vasko_abort("`image` must be a distance map, a numeric matrix, or the result of `medial_axis()`.",
                "image")
  }
  # One pass without a copy; a negative distance has no colour on the scale.
  lowest <- if (length(distance) == 0L) 0 else suppressWarnings(min(distance, na.rm = TRUE))
  if (lowest < 0) {
    vasko_abort(sprintf("`image` must hold distances, 0 or more, but its lowest value is %s.",
                        format(lowest, digits = 4)), "image")
  }
  skeleton <- overlay_skeleton(skeleton, distance, "image")
  check_colours(col, "col", NA, "at least two colours", min_length = 2L)
  check_colours(skeleton_col, "skeleton_col", 1L, "one colour")
  check_colours(inf_col, "inf_col", 1L, "one colour")
  check_flag(legend, "legend")
  check_flag(frame, "frame")
  size <- dim(distance)
  bar <- colour_bar_place(size, legend)
  pixel_window(size, main = main, extra_width = bar$space)
  factor <- picture_factor(size)
  reduced <- block_distance_cpp(distance, factor)
  top <- if (reduced$top > 0) reduced$top else 1
  shown <- reduced$distance
  step <- pmin(length(col), floor(shown / top * length(col)) + 1)
  colours <- matrix(col[step], nrow(shown), ncol(shown))
  colours[is.infinite(shown)] <- inf_col
  colours[is.na(shown)] <- NA
  if (!is.null(skeleton)) colours[block_levels_cpp(skeleton, NULL, factor) == 2L] <- skeleton_col
  draw_pixels(colours, size, frame = frame)
  if (legend) draw_colour_bar(col, top, bar)
  invisible(NULL)
}

# The skeleton to draw over `like`: NULL, a matrix of its shape or a
# medial_axis() result, checked without a copy.
overlay_skeleton <- function(skeleton, like, like_arg) {
  if (is.list(skeleton) && !is.null(skeleton$skeleton)) skeleton <- skeleton$skeleton
  if (is.null(skeleton)) return(NULL)
  check_same_shape(skeleton, like, "skeleton", like_arg)
}

check_same_shape <- function(x, like, arg, like_arg) {
  x <- binary_as_it_is(x, arg)
  if (!identical(dim(x), dim(like))) {
    vasko_abort(sprintf("`%s` must have the same dimensions as `%s`.", arg, like_arg), "image")
  }
  x
}

# Colours as grDevices takes them: a character vector of `n` colours (or at
# least `min_length`), each a name, "#RRGGBB[AA]" or NA for transparent.
check_colours <- function(x, arg, n, what, min_length = n) {
  ok <- is.character(x) && !is.object(x) && (if (is.na(n)) length(x) >= min_length else length(x) == n)
  if (!ok) vasko_abort(sprintf("`%s` must be %s.", arg, what))
  valid <- vapply(x, function(colour) {
    is.na(colour) || !inherits(try(grDevices::col2rgb(colour), silent = TRUE), "try-error")
  }, logical(1), USE.NAMES = FALSE)
  if (!all(valid)) {
    vasko_abort(sprintf("`%s` must be %s, but %s %s not a colour.", arg, what,
                        paste0("\"", x[!valid][seq_len(min(3L, sum(!valid)))], "\"", collapse = ", "),
                        if (sum(!valid) == 1L) "is" else "are"))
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

# How many image pixels, along each side, one picture pixel stands for. An
# image with fewer than two pixels per device pixel is drawn whole, as it
# is; a larger one is reduced by blocks to at most one per device pixel, so
# that no colour is made for a pixel the device could not show and no line
# drops out. Vector devices get 300 picture pixels per inch.
picture_factor <- function(size) {
  if (any(size == 0)) return(1L)
  across <- abs(diff(graphics::grconvertX(c(0.5, size[[2]] + 0.5), "user", "device")))
  down <- abs(diff(graphics::grconvertY(c(0.5, size[[1]] + 0.5), "user", "device")))
  vector_devices <- c("pdf", "postscript", "svg", "cairo_pdf", "cairo_ps", "xfig", "pictex")
  if (names(grDevices::dev.cur()) %in% vector_devices) {
    across <- across * 300 / 72
    down <- down * 300 / 72
  }
  ratio <- max(size[[2]] / max(across, 1e-300), size[[1]] / max(down, 1e-300))
  if (!is.finite(ratio) || ratio < 2) return(1L)
  as.integer(min(ceiling(ratio), max(size)))
}

# `colours`, one per block of the image of dimensions `size`, drawn over
# the image's whole extent.
draw_pixels <- function(colours, size, frame) {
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
  # pretty() warns about a range below about 1e-300, then still gives 0.
  ticks <- suppressWarnings(pretty(c(0, top), n = 4))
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
  image <- binary_as_it_is(image)
  skeleton <- overlay_skeleton(skeleton, image, "image")
  if (!is.character(chars) || length(chars) != 3L || anyNA(chars) ||
      any(nchar(chars) != 1L)) {
    vasko_abort("`chars` must be three single characters: background, foreground, skeleton.")
  }
  check_number(width, "width", lower = 1)
  factor <- max(1, ceiling(ncol(image) / floor(width)))
  level <- block_levels_cpp(image, skeleton, as.integer(factor))
  if (factor > 1) {
    cat(sprintf("(%d x %d image, one character per %d x %d block)\n",
                nrow(image), ncol(image), factor, factor))
  }
  lines <- if (nrow(level) == 0L) character(0) else
    apply(matrix(chars[level], nrow(level), ncol(level)), 1, paste, collapse = "")
  writeLines(lines)
  invisible(lines)
}
