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
#' @section Volumes:
#' A volume (see [as_volume()]) is drawn in one of two views, in the units
#' of its spacing (the attribute `"spacing"`, c(row, col, slice)), so that
#' voxels longer along one axis look longer:
#' * `view = "projections"` (the default): the maximum along each axis, as
#'   three panels: XY (the maximum along the slices, rows down and columns
#'   across) at the top left, YZ (along the columns, slice 1 at the left)
#'   on its right sharing its rows, XZ (along the rows, slice 1 at the top)
#'   below it sharing its columns. A voxel shows in a projection when any
#'   voxel on its line is foreground (or skeleton).
#' * `view = "slices"`: a grid of slices, `slices` or nine spread evenly
#'   from the first slice to the last.
#'
#' The plot's coordinates are then units, the XY panel's top left corner
#' at `x = 0, y = 0` and `y` growing downwards; every panel is titled, and
#' framed when `frame` is `TRUE`. Each panel is read in
#' place and reduced by blocks to the device as a large image is: no
#' temporary of the volume's size is made, so a volume of 10^9 raw voxels
#' is drawn in the time of one read.
#'
#' @param image A binary image: a numeric or logical matrix, non-zero for
#'   foreground; or a volume, a 3-D array of rows x columns x slices (see
#'   [as_volume()], raw values too).
#' @param skeleton `NULL`, or a matrix (an array, for a volume) of the same
#'   shape to draw over the image (non-zero pixels), such as the result of
#'   [thin()]; the result of [medial_axis()] is taken too.
#' @param col Three colours: background, foreground, skeleton (names,
#'   `"#RRGGBB"` or `NA` for transparent).
#' @param main A title, or `NULL`.
#' @param frame If `TRUE`, a box is drawn round the image.
#' @param view For a volume: `"projections"` or `"slices"` (see the
#'   section Volumes). Ignored for a matrix.
#' @param slices For a volume in `view = "slices"`: `NULL` (nine slices
#'   spread evenly) or the numbers of the slices to draw, in the order
#'   given. Giving `slices` without `view` draws the slices.
#' @return Called for the picture. For a matrix `NULL`, invisibly; for a
#'   volume the places of the panels in the plot's coordinates, invisibly:
#'   a matrix with a row per panel (named by its title) and the columns
#'   `left`, `top`, `right`, `bottom`.
#' @seealso [plot_distance()], [sketch()], [as_volume()].
#' @export
#' @examples
#' plot_binary(word, thin(word), main = "word and its skeleton")
#'
#' # A volume with voxels three times as deep as they are wide.
#' ball <- array(0L, c(24, 24, 8))
#' centre <- c(12.5, 12.5, 4.5)
#' for (s in 1:8) {
#'   ball[, , s] <- outer((1:24 - centre[1])^2, (1:24 - centre[2])^2, "+") +
#'     (3 * (s - centre[3]))^2 < 100
#' }
#' ball <- as_volume(ball, spacing = c(1, 1, 3))
#' plot_binary(ball, main = "maximum projections")
#' plot_binary(ball, view = "slices", slices = 2:7)
plot_binary <- function(image, skeleton = NULL,
                        col = c("white", "grey75", "firebrick"),
                        main = NULL, frame = TRUE, view = c("projections", "slices"),
                        slices = NULL) {
  if (length(dim(image)) == 3L) {
    projected <- binary_volume(image)
    overlay <- overlay_volume(skeleton, image)
    check_colours(col, "col", 3L, "three colours: background, foreground, skeleton")
    check_flag(frame, "frame")
    view <- if (missing(view) && !is.null(slices)) "slices" else check_view(view)
    slices <- check_slices(slices, dim(image)[[3]], view)
    planes <- if (view == "projections") {
      projection_planes(projected, overlay$projections)
    } else {
      slice_planes(image, overlay$volume, slices)
    }
    col <- hex_colours(col)
    paint <- function(blocks) binary_colours(blocks, col)
    return(invisible(draw_volume(planes, paint, view, dim(image), volume_spacing(image), main, frame)))
  }
  image <- binary_as_it_is(image)
  skeleton <- overlay_skeleton(skeleton, image, "image")
  check_colours(col, "col", 3L, "three colours: background, foreground, skeleton")
  check_flag(frame, "frame")
  size <- dim(image)
  pixel_window(size, main = main)
  factor <- picture_factor(size)
  level <- block_levels_cpp(image, skeleton, factor)
  draw_pixels(matrix(hex_colours(col)[level], nrow(level), ncol(level)), size, frame = frame)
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
#' A distance map of a volume (a 3-D array, such as the distances or the
#' thickness of a volume) is drawn as its three maximum projections or as
#' slices, laid out and scaled by its spacing as in [plot_binary()] (see
#' its section Volumes). The distances vasko computes for a volume carry
#' its spacing as the attribute `"spacing"`; another array of 1 to 4 planes
#' is taken for a volume once marked with [as_volume()]. The projections show the largest distance along
#' each line through the volume; the colour scale runs from 0 to the
#' volume's largest finite distance in every view, and its labels are the
#' values as they are, in the units of the spacing the distances were
#' measured with.
#'
#' @param image A distance map: a numeric matrix of distances (0 or more;
#'   `NA` is drawn transparent), a 3-D array of them for a volume, or the
#'   result of [medial_axis()] (its `distance` is drawn, with the axis on
#'   top).
#' @param col The colour scale, lowest distance first.
#' @param skeleton `NULL`, or a matrix of the same shape whose non-zero
#'   pixels are drawn on top in `skeleton_col`. Taken from a [medial_axis()]
#'   result when `distance` is one.
#' @param skeleton_col The colour of the skeleton.
#' @param inf_col The colour of infinite distances.
#' @param legend If `TRUE`, a colour bar is drawn right of the map.
#' @param distance Deprecated: the old name of `image`.
#' @param unit `NULL`, or the name of the unit of the distances (such as
#'   `"um"`), written above the colour bar.
#' @inheritParams plot_binary
#' @return Called for the picture. For a matrix `NULL`, invisibly; for a
#'   volume the places of the panels, as [plot_binary()] returns them.
#' @seealso [plot_binary()].
#' @export
#' @examples
#' plot_distance(distance_transform(word), main = "Euclidean distance")
#' plot_distance(medial_axis(word), main = "medial axis")
#'
#' # A volume: every voxel's depth below the top and bottom faces of a slab,
#' # in micrometres for slices 2 um apart.
#' depth <- array(rep(c(1:5, 5:1) * 2, each = 20 * 30), c(20, 30, 10))
#' attr(depth, "spacing") <- c(0.5, 0.5, 2)
#' plot_distance(depth, unit = "um", main = "depth")
#' plot_distance(depth, view = "slices", slices = c(1, 3, 5), unit = "um")
plot_distance <- function(image, col = grDevices::hcl.colors(64, "viridis"),
                          skeleton = NULL, skeleton_col = "white", inf_col = "grey50",
                          legend = TRUE, main = NULL, frame = TRUE, distance,
                          view = c("projections", "slices"), slices = NULL, unit = NULL) {
  if (!missing(distance)) {
    image <- vasko_renamed_argument("plot_distance", "distance", "image", distance,
                                    !missing(image), "the distance map")
  }
  distance <- image
  if (is.list(distance) && !is.null(distance$distance)) {
    if (is.null(skeleton)) skeleton <- distance$skeleton
    distance <- distance$distance
  }
  if (length(dim(distance)) == 3L) {
    if (missing(view) && !is.null(slices)) view <- "slices"
    return(invisible(plot_distance_volume(distance, col, skeleton, skeleton_col, inf_col, legend,
                                          main, frame, view, slices, unit)))
  }
  if (!is.null(unit)) check_unit(unit)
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
  colours <- distance_colours(shown, top, col, inf_col)
  if (!is.null(skeleton)) {
    colours[block_levels_cpp(skeleton, NULL, factor) == 2L] <- hex_colours(skeleton_col)
  }
  draw_pixels(colours, size, frame = frame)
  if (legend) draw_colour_bar(col, top, bar, unit)
  invisible(NULL)
}

# Block maxima of distances as colours of the scale `col` over 0 to `top`.
distance_colours <- function(shown, top, col, inf_col) {
  col <- hex_colours(col)
  step <- pmin(length(col), floor(shown / top * length(col)) + 1)
  colours <- matrix(col[step], nrow(shown), ncol(shown))
  colours[is.infinite(shown)] <- hex_colours(inf_col)
  colours[is.na(shown)] <- NA
  colours
}

# Colours as "#RRGGBBAA" (NA kept): the devices parse these fast, where a
# colour name costs a table search for every pixel of a raster.
hex_colours <- function(col) {
  rgba <- grDevices::col2rgb(col, alpha = TRUE)
  hex <- grDevices::rgb(rgba[1, ], rgba[2, ], rgba[3, ], rgba[4, ], maxColorValue = 255)
  hex[is.na(col)] <- NA
  hex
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
# `x` and `y` are the user coordinates of the picture's sides.
picture_factor <- function(size, x = c(0.5, size[[2]] + 0.5), y = c(0.5, size[[1]] + 0.5)) {
  if (any(size == 0)) return(1L)
  across <- abs(diff(graphics::grconvertX(x, "user", "device")))
  down <- abs(diff(graphics::grconvertY(y, "user", "device")))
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

# `bar$top` is the user y of the bar's upper end (0.5, the image's top, if
# not given); `unit`, if given, is written above the bar.
draw_colour_bar <- function(col, top, bar, unit = NULL) {
  bottom <- bar$bottom
  upper <- if (is.null(bar$top)) 0.5 else bar$top
  scale <- grDevices::as.raster(matrix(rev(col), ncol = 1))
  graphics::rasterImage(scale, bar$left, bottom, bar$right, upper, interpolate = FALSE)
  graphics::rect(bar$left, bottom, bar$right, upper, border = "grey40")
  if (!is.null(unit)) {
    graphics::text(bar$left, upper, unit, adj = c(0, -0.6), cex = 0.7, xpd = NA)
  }
  # pretty() warns about a range below about 1e-300, then still gives 0.
  ticks <- suppressWarnings(pretty(c(0, top), n = 4))
  ticks <- ticks[ticks <= top]
  at <- bottom - ticks / top * (bottom - upper)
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
#' A volume is printed as its maximum projection along the slices (the XY
#' panel of [plot_binary()]): a character is foreground where any voxel on
#' its line through the slices is, read in place without a copy of the
#' volume.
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
#' tube <- array(FALSE, c(6, 12, 5))
#' tube[3:4, , 2:3] <- TRUE
#' sketch(tube)
sketch <- function(image, skeleton = NULL, chars = c(".", "#", "o"),
                   width = getOption("width", 80)) {
  volume <- length(dim(image)) == 3L
  if (volume) {
    projected <- binary_volume(image)
    overlay <- overlay_volume(skeleton, image)
  } else {
    image <- binary_as_it_is(image)
    skeleton <- overlay_skeleton(skeleton, image, "image")
  }
  if (!is.character(chars) || length(chars) != 3L || anyNA(chars) ||
      any(nchar(chars) != 1L)) {
    vasko_abort("`chars` must be three single characters: background, foreground, skeleton.")
  }
  check_number(width, "width", lower = 1)
  size <- dim(image)
  if (volume) {
    # The XY view: the maximum along the slices, 0 where there are none.
    xy <- projection_planes(projected, overlay$projections)$xy
    image <- xy$image
    skeleton <- xy$skeleton
  }
  factor <- max(1, ceiling(ncol(image) / floor(width)))
  level <- block_levels_cpp(image, skeleton, as.integer(factor))
  if (volume) {
    cat(sprintf("(%s volume, maximum along the slices%s)\n", paste(size, collapse = " x "),
                if (factor > 1) sprintf(", one character per %d x %d block", factor, factor) else ""))
  } else if (factor > 1) {
    cat(sprintf("(%d x %d image, one character per %d x %d block)\n",
                nrow(image), ncol(image), factor, factor))
  }
  lines <- if (nrow(level) == 0L) character(0) else
    apply(matrix(chars[level], nrow(level), ncol(level)), 1, paste, collapse = "")
  writeLines(lines)
  invisible(lines)
}

# Volumes -------------------------------------------------------------------

# The maximum projections of a binary volume to draw (logical, 0/1 or a
# 0/255 mask of any storage type), from one read of it in place; anything
# else gets check_image()'s error.
binary_volume <- function(image, arg = "image") {
  if (!is_volume(image)) check_image(image, arg, volume = TRUE)
  projected <- volume_projections_cpp(image)
  if (!binary_projections(projected, image)) {
    check_image(image, arg, volume = TRUE)
    vasko_abort(sprintf("`%s` must be a binary volume (0/1 or logical).", arg), "image")
  }
  projected
}

binary_projections <- function(projected, volume) {
  projected$missing == 0 && (is.logical(volume) || projected$zero_one || projected$zero_255)
}

# The skeleton to draw over the volume `like`: NULL, or a binary array of
# its dimensions (or a result holding one as `skeleton`) with its
# projections, checked in the same read.
overlay_volume <- function(skeleton, like) {
  if (is.list(skeleton) && !is.null(skeleton$skeleton)) skeleton <- skeleton$skeleton
  if (is.null(skeleton)) return(NULL)
  if (!identical(dim(skeleton), dim(like))) {
    vasko_abort("`skeleton` must have the same dimensions as `image`.", "image")
  }
  ok <- (is.logical(skeleton) || is.numeric(skeleton) || is.raw(skeleton)) &&
    (!is.object(skeleton) || inherits(skeleton, "vasko_volume"))
  projected <- if (ok) volume_projections_cpp(skeleton)
  if (!ok || !binary_projections(projected, skeleton)) {
    vasko_abort("`skeleton` must be a binary volume (0/1 or logical) of the dimensions of `image`.",
                "image")
  }
  list(volume = skeleton, projections = projected)
}

check_view <- function(view) {
  if (!is.character(view) || length(view) < 1L || anyNA(view) ||
      !view[[1]] %in% c("projections", "slices")) {
    vasko_abort("`view` must be \"projections\" or \"slices\".")
  }
  view[[1]]
}

# The slices to show: those given, or up to nine spread evenly from the
# first to the last.
check_slices <- function(slices, count, view) {
  if (is.null(slices)) {
    return(if (count == 0L) integer(0) else unique(round(seq(1, count, length.out = min(9L, count)))))
  }
  ok <- is.numeric(slices) && !is.object(slices) && length(slices) >= 1L && !anyNA(slices) &&
    all(slices == round(slices)) && all(slices >= 1 & slices <= count)
  if (!ok) {
    vasko_abort(sprintf("`slices` must be slice numbers of the volume, from 1 to %d.", count))
  }
  if (view != "slices") {
    vasko_abort("`slices` is for `view = \"slices\"`; the projections show every slice.")
  }
  as.integer(slices)
}

check_unit <- function(unit) {
  if (!is.character(unit) || length(unit) != 1L || is.na(unit)) {
    vasko_abort("`unit` must be one string, such as \"um\", or NULL.")
  }
  unit
}

# The spacing a result array carries (c(row, col, slice)), else 1 each.
volume_spacing <- function(x) {
  spacing <- valid_spacing(attr(x, "spacing", exact = TRUE), 3L)
  if (is.null(spacing)) c(1, 1, 1) else spacing
}

# The three maximum projections of an image (and a skeleton), as
# volume_projections_cpp() gives them, as planes to draw: xy along the
# slices (rows x cols), zy along the columns (rows x slices) and xz along
# the rows (slices x cols, slice 1 at the top). Each plane gives its
# blocks through `blocks(factor)`: for the image and the skeleton, block
# maxima.
projection_planes <- function(projected, shadows = NULL, binary = TRUE) {
  plane <- function(name, label, flip = FALSE) {
    # A line through no voxel (an axis of length 0) is NA: nothing to draw
    # for a binary image or a skeleton.
    get <- function(p, zero) {
      if (is.null(p)) return(NULL)
      x <- p[[name]]
      if (flip) x <- t(x)
      if (zero) x[is.na(x)] <- 0
      x
    }
    image_plane <- get(projected, binary)
    skeleton_plane <- get(shadows, TRUE)
    list(image = image_plane, skeleton = skeleton_plane, size = dim(image_plane), label = label,
         blocks = function(factor) {
           list(image = block_distance_cpp(image_plane, factor)$distance,
                skeleton = if (!is.null(skeleton_plane)) block_distance_cpp(skeleton_plane, factor)$distance)
         })
  }
  list(xy = plane("slices", "XY: maximum along slices"),
       zy = plane("cols", "YZ: along columns"),
       xz = plane("rows", "XZ: along rows", flip = TRUE))
}

# The slices `which` as planes to draw, each reduced by blocks in place.
slice_planes <- function(image, skeleton, which) {
  size <- dim(image)[1:2]
  planes <- lapply(which, function(k) {
    list(size = size, label = sprintf("slice %d", k), blocks = function(factor) {
      list(image = block_slice_cpp(image, k, factor),
           skeleton = if (!is.null(skeleton)) block_slice_cpp(skeleton, k, factor))
    })
  })
  planes
}

binary_colours <- function(blocks, col) {
  shown <- blocks$image
  level <- 1L + (!is.na(shown) & shown != 0)
  if (!is.null(blocks$skeleton)) level[!is.na(blocks$skeleton) & blocks$skeleton != 0] <- 3L
  matrix(col[level], nrow(shown), ncol(shown))
}

plot_distance_volume <- function(distance, col, skeleton, skeleton_col, inf_col, legend, main,
                                 frame, view, slices, unit) {
  ok <- (is.numeric(distance) || is.raw(distance) || is.logical(distance)) &&
    (!is.object(distance) || inherits(distance, "vasko_volume"))
  if (!ok) {
    vasko_abort("`image` must be a distance map, a numeric array, or the result of `medial_axis()`.",
                "image")
  }
  # The distances of a volume carry its spacing; an array of 1 to 4 planes
  # without it or the mark is a colour picture, never guessed a volume.
  if (!is_volume(distance) && is.null(attr(distance, "spacing", exact = TRUE))) {
    vasko_abort(sprintf(paste(
      "`image` is a %s array of %d planes, which is a colour image unless marked as a volume:",
      "if it holds the distances of a volume, mark it with `as_volume(image)`."),
      paste(dim(distance), collapse = " x "), dim(distance)[[3]]), "image")
  }
  overlay <- overlay_volume(skeleton, distance)
  check_colours(col, "col", NA, "at least two colours", min_length = 2L)
  check_colours(skeleton_col, "skeleton_col", 1L, "one colour")
  check_colours(inf_col, "inf_col", 1L, "one colour")
  check_flag(legend, "legend")
  check_flag(frame, "frame")
  if (!is.null(unit)) check_unit(unit)
  view <- check_view(view)
  slices <- check_slices(slices, dim(distance)[[3]], view)
  # The projections come from one read, which also finds the scale's top.
  range <- volume_projections_cpp(distance)
  planes <- projection_planes(range, overlay$projections, binary = FALSE)
  if (range$negative > 0) {
    vasko_abort(sprintf("`image` must hold distances, 0 or more, but %s of its values are negative.",
                        format_count(range$negative)), "image")
  }
  if (view == "slices") planes <- slice_planes(distance, overlay$volume, slices)
  top <- if (range$top > 0) range$top else 1
  paint <- function(blocks) {
    colours <- distance_colours(blocks$image, top, col, inf_col)
    if (!is.null(blocks$skeleton)) {
      colours[!is.na(blocks$skeleton) & blocks$skeleton != 0] <- hex_colours(skeleton_col)
    }
    colours
  }
  bar <- if (legend) list(col = col, top = top, unit = unit)
  draw_volume(planes, paint, view, dim(distance), volume_spacing(distance), main, frame, bar)
}

# Draws the planes of a volume in one plot whose coordinates are the
# volume's units (its spacing), y growing downwards: the projections as an
# orthogonal view (XY at the top left with its corner at 0, 0, YZ right of
# it sharing its rows, XZ below it sharing its columns), or the slices in
# a grid, each plane reduced by blocks to the device first.
draw_volume <- function(planes, paint, view, size, spacing, main, frame, bar = NULL) {
  width <- size[[2]] * spacing[[2]]
  height <- size[[1]] * spacing[[1]]
  depth <- size[[3]] * spacing[[3]]
  if (view == "projections") {
    planes <- planes[c("xy", "zy", "xz")]
    gap <- 0.04 * max(width + depth, height + depth, 1e-300)
    place <- function(label) {
      list(c(0, 0, width, height), c(width + gap, 0, width + gap + depth, height),
           c(0, height + gap + label, width, height + gap + label + depth))
    }
    extent <- function(label) c(width + gap + depth, height + gap + label + depth)
  } else {
    count <- length(planes)
    # A volume of no slice gets the room of one, empty.
    across <- max(1, ceiling(sqrt(count)))
    down <- max(1, ceiling(count / across))
    gap <- 0.06 * max(width, height, 1e-300)
    place <- function(label) {
      lapply(seq_len(count) - 1L, function(k) {
        left <- (k %% across) * (width + gap)
        upper <- (k %/% across) * (height + gap + label)
        c(left, upper, left + width, upper + height)
      })
    }
    extent <- function(label) c(across * width + (across - 1) * gap,
                                down * (height + label) + (down - 1) * gap - label)
  }
  unit_bar <- max(extent(0), 1e-300) / 20
  bar_space <- if (is.null(bar)) 0 else 4 * unit_bar
  label <- label_room(function(label) extent(label) + c(bar_space, label))
  boxes <- place(label)
  total <- extent(label)
  graphics::plot.new()
  graphics::plot.window(xlim = c(0, total[[1]] + bar_space), ylim = c(total[[2]], -label),
                        asp = 1, xaxs = "i", yaxs = "i")
  if (!is.null(main)) graphics::title(main = main)
  places <- matrix(c(numeric(0), unlist(boxes)), ncol = 4L, byrow = TRUE,
                   dimnames = list(vapply(planes, `[[`, "", "label"), c("left", "top", "right", "bottom")))
  for (k in seq_along(planes)) {
    plane <- planes[[k]]
    box <- boxes[[k]]
    if (all(plane$size > 0) && all(box[3:4] > box[1:2])) {
      factor <- picture_factor(plane$size, box[c(1, 3)], box[c(2, 4)])
      colours <- paint(plane$blocks(factor))
      graphics::rasterImage(grDevices::as.raster(colours), box[[1]], box[[4]], box[[3]], box[[2]],
                            interpolate = FALSE)
    }
    if (frame) graphics::rect(box[[1]], box[[4]], box[[3]], box[[2]], border = "grey40")
    # A narrow panel gets the axes' names only.
    label <- plane$label
    if (graphics::strwidth(label, cex = 0.7) > box[[3]] - box[[1]]) label <- sub(":.*", "", label)
    graphics::text(box[[1]], box[[2]], label, adj = c(0, -0.5), cex = 0.7, xpd = NA)
  }
  if (!is.null(bar)) {
    left <- total[[1]] + unit_bar
    draw_colour_bar(bar$col, bar$top, list(left = left, right = left + unit_bar, top = 0,
                                           bottom = if (view == "projections") height else total[[2]]),
                    bar$unit)
  }
  places
}

# The room above each plane for its label, in user units: one line of
# small text at the scale the plot will have, which itself depends on the
# room (`extent(label)` gives the plot's width and height).
label_room <- function(extent) {
  inches <- graphics::par("pin")
  line <- graphics::par("cin")[[2]] * 0.7 * 1.5
  label <- 0
  for (step in 1:4) {
    size <- pmax(extent(label), 1e-300)
    scale <- min(inches / size)
    label <- line / scale
  }
  label
}
