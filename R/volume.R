#' Mark a three-dimensional array as a volume
#'
#' `as_volume()` marks a 3-D array of rows x columns x slices (R's own
#' array order) as a volume, optionally with the size of its voxels, so
#' that no function of vasko takes it for a colour image. [read_volume()]
#' returns volumes already marked. `is_volume()` says whether vasko takes
#' an object for a volume; `image_spacing()` gives the voxel size a volume
#' carries.
#'
#' @section Which arrays are volumes:
#' A 3-D array is a volume when it is marked as one (class
#' `"vasko_volume"`, as `as_volume()` and [read_volume()] make it), or when
#' it cannot be the channels of a picture: a logical or raw array, or one
#' with more than 4 slices. A numeric array with 1 to 4 planes that is not
#' marked is an image of 1 to 4 channels (grey, grey and alpha, RGB, RGBA),
#' as `png::readPNG()`, `jpeg::readJPEG()`, `tiff::readTIFF()` and
#' `as.integer(magick_image)` return colour pictures, even when all its
#' values are 0 and 1: [as_binary()] turns it into a grey matrix, and the
#' functions that take binary images refuse it with an error that says how
#' to mark it if it is a volume. No array is guessed to be one or the other
#' from its values.
#'
#' Subsetting a volume with `[` keeps the mark and the spacing as long as
#' the result has three dimensions; `volume[, , k]` is slice `k`, a matrix.
#'
#' @section Voxel size:
#' Microscopes and scanners rarely have cubic voxels. The `spacing` of a
#' volume, c(row, col, slice) in any unit (e.g. micrometres), is kept as its
#' attribute `"spacing"` and used by default by every function that
#' measures, so that distances, thickness and lengths come out in that
#' unit. A `spacing` given to such a function replaces it. The name of the
#' unit, where [read_volume()] found one in the file, is kept as the
#' attribute `"unit"` and goes on to results measured in it.
#'
#' @section Memory:
#' A volume may be stored as logical or integer (4 bytes per voxel) or raw
#' (1 byte per voxel, e.g. `as.raw()` of a 0/1 array): a raw volume of
#' 10^9 voxels takes 1 GB, and the functions read it as it is.
#'
#' @param x A 3-D array (logical, integer, double or raw) of rows x columns x
#'   slices, or a matrix (a volume of one slice).
#' @param spacing The size of a voxel: one positive number (cubic voxels) or
#'   three, c(row, col, slice). `NULL` keeps the spacing `x` carries (1 if
#'   none).
#' @return `as_volume()`: `x` as an array of class `"vasko_volume"`, with
#'   the attribute `"spacing"` (three numbers). `is_volume()`: `TRUE` or
#'   `FALSE`. `image_spacing()`: the spacing of a volume (three numbers), 1
#'   for anything else.
#' @seealso [binary_images] for the rules of every function's input,
#'   [read_volume()] to read stacks.
#' @export
#' @examples
#' shape <- array(0L, c(20, 20, 3))
#' shape[5:15, 5:15, ] <- 1L
#' is_volume(shape) # three planes: could be an RGB picture
#' volume <- as_volume(shape, spacing = c(0.5, 0.5, 2))
#' is_volume(volume)
#' image_spacing(volume)
#' volume
as_volume <- function(x, spacing = NULL) {
  if (inherits(x, "vasko_volume")) {
    if (is.null(spacing)) return(x)
    return(new_volume(x, check_spacing(spacing, dim(x))))
  }
  ok_type <- is.logical(x) || is.numeric(x) || is.raw(x)
  if (is.object(x) || !ok_type || !(is.matrix(x) || length(dim(x)) == 3L)) {
    vasko_abort(sprintf(paste(
      "`x` must be a 3-D array (rows x columns x slices) or a matrix of logical, numeric or raw",
      "values, not %s."), describe_value(x)), "image")
  }
  if (is.matrix(x)) {
    x <- array(x, c(dim(x), 1L), if (!is.null(dimnames(x))) c(dimnames(x), list(NULL)))
  }
  new_volume(x, check_spacing(if (is.null(spacing)) 1 else spacing, dim(x)))
}

#' @rdname as_volume
#' @export
is_volume <- function(x) {
  size <- dim(x)
  if (length(size) != 3L) return(FALSE)
  if (inherits(x, "vasko_volume")) return(TRUE)
  if (is.object(x)) return(FALSE)
  is.logical(x) || is.raw(x) || is.numeric(x) && size[[3]] > 4L
}

#' @rdname as_volume
#' @param image An image or volume.
#' @export
image_spacing <- function(image) {
  spacing <- attr(image, "spacing", exact = TRUE)
  if (is_volume(image) && !is.null(valid_spacing(spacing, 3L))) as.double(spacing) else 1
}

# A plain array marked as a volume with a valid spacing of three numbers.
new_volume <- function(x, spacing = 1) {
  x <- unclass(x)
  attr(x, "spacing") <- rep_len(as.double(spacing), 3L)
  class(x) <- "vasko_volume"
  x
}

# The attribute policy for a result computed from a volume: its dim, the
# input's dimnames and the spacing used; a binary result is marked as a
# volume, so that it goes on into the next call as one.
volume_result <- function(result, image, spacing = image_spacing(image), binary = FALSE) {
  size <- dim(result)
  if (is.null(size)) size <- dim(image)
  names <- dimnames(image)
  attributes(result) <- c(list(dim = size), if (!is.null(names)) list(dimnames = names))
  spacing <- rep_len(as.double(spacing), 3L)
  unit <- volume_unit(image, spacing)
  if (binary) {
    result <- new_volume(result, spacing)
  } else {
    attr(result, "spacing") <- spacing
  }
  if (!is.null(unit)) attr(result, "unit") <- unit
  result
}

# The name of the unit of a volume's spacing (as read_volume() records it),
# while the spacing used is the volume's own.
volume_unit <- function(image, spacing = image_spacing(image)) {
  unit <- attr(image, "unit", exact = TRUE)
  if (is.character(unit) && length(unit) == 1L && !is.na(unit) && identical(spacing, image_spacing(image))) unit
}

#' @export
`[.vasko_volume` <- function(x, ...) {
  part <- NextMethod()
  if (length(dim(part)) != 3L) return(part)
  part <- new_volume(part, attr(x, "spacing", exact = TRUE))
  attr(part, "unit") <- volume_unit(x)
  part
}

#' @export
print.vasko_volume <- function(x, ...) {
  size <- dim(x)
  spacing <- image_spacing(x)
  cat(sprintf("<vasko_volume> %s voxels (%s), %s", paste(format_count(size), collapse = " x "),
              typeof(x), volume_content(x)))
  unit <- volume_unit(x)
  if (any(spacing != 1) || !is.null(unit)) {
    cat(sprintf(", voxel %s%s", paste(vapply(spacing, format, "", digits = 4), collapse = " x "),
                if (is.null(unit)) "" else paste0(" ", unit)))
  }
  cat("\n")
  invisible(x)
}

# What a volume holds, in a few words, without copying it.
volume_content <- function(x) {
  if (length(x) == 0L) return("empty")
  if (is.raw(x)) {
    counts <- tabulate(as.integer(unclass(x)) + 1L, 256L)
    if (sum(counts[-(1:2)]) == 0L) return(sprintf("%s foreground", format_share(counts[[2]], length(x))))
    return("values 0 to 255")
  }
  values <- pixel_values_cpp(unclass(x))
  if (values[["missing"]] == 0 && (is.logical(x) || values[["zero_one"]] == 1)) {
    return(sprintf("%s foreground", format_share(sum(unclass(x) != 0), length(x))))
  }
  sprintf("values %s to %s%s", format(values[["lowest"]], digits = 4), format(values[["highest"]], digits = 4),
          if (values[["missing"]] > 0) sprintf(", %s NA", format_count(values[["missing"]])) else "")
}

format_share <- function(part, whole) {
  sprintf("%s%%", format(100 * part / whole, digits = 3))
}
