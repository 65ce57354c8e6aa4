# Argument checks and error conditions shared by the exported functions.
# Messages name the argument as the user wrote it; every error is a
# condition of class c("vasko_error_<kind>", "vasko_error", "error",
# "condition"), so callers can catch one kind of error.

# Raises a vasko error of the given kind ("image", "number", "file", ...).
vasko_abort <- function(message, class = "argument", call = NULL, ...) {
  condition <- structure(
    class = c(paste0("vasko_error_", class), "vasko_error", "error", "condition"),
    list(message = message, call = call, ...)
  )
  stop(condition)
}

#' Binary images in vasko
#'
#' Every function of vasko that takes an image follows one rule about what
#' an image is, and one about what it gives back.
#'
#' @section What counts as a binary image:
#' * a logical matrix without `NA`: `TRUE` is foreground;
#' * a numeric (integer or double) matrix holding only 0 and 1: 1 is
#'   foreground;
#' * a numeric matrix holding only 0 and 255, as 8-bit masks are written by
#'   ImageJ, OpenCV and most image editors: 255 is foreground, and the mask
#'   is taken as 0/1.
#'
#' Anything else stops with an error of class `"vasko_error_image"` that
#' says what was found and how to binarise it: grey values (such as
#' `png::readPNG()` returns), other integers, `NA`, colour arrays, rasters
#' and `nativeRaster`s, and the image objects of magick, imager and EBImage.
#' Pass those through [as_binary()] first, which asks for the threshold and
#' the polarity (`invert`) that only you know. Nothing is truncated or
#' guessed silently.
#'
#' @section Volumes:
#' A volume is a 3-D array of rows x columns x slices (R's own array
#' order), with the same values as a binary image: logical, 0/1 or a 0/255
#' mask, stored as logical, integer, double or raw (1 byte a voxel). A 3-D
#' array is taken for a volume when it is marked as one by [as_volume()] or
#' [read_volume()], or when it cannot be a colour image: a logical or raw
#' array, or one of more than 4 slices. An unmarked numeric array of 1 to 4
#' planes is what png, jpeg, tiff and magick return for a picture (grey,
#' grey and alpha, RGB, RGBA), even when all its values are 0 and 1, and is
#' never read as a thin volume: [as_binary()] turns it into a grey matrix,
#' and the other functions refuse it with an error that says how to mark it
#' as a volume. A marked volume is never read as colour. See [as_volume()].
#'
#' Functions that take volumes give results of the volume's shape with its
#' dimnames and its `"spacing"` (the voxel size used), and binary results
#' (such as [fill_holes()] of a volume) are marked volumes again. Functions
#' that take only two-dimensional images so far refuse a volume with an
#' error of class `"vasko_error_image"`.
#'
#' @section Other pixel values:
#' The compiled routines themselves take any integer matrix and give values
#' other than 0 and 1 a meaning of their own: in [thin()] such a pixel is
#' never deleted, and how it counts as a neighbour depends on the method;
#' [distance_transform()] takes every non-zero value as foreground. To use
#' that, call `thin(image, .raw = TRUE)`: the image then goes to the
#' compiled routine as it is (converted to integer by R's coercion, so
#' doubles are truncated), with the routine's literal border and attributes.
#'
#' @section What comes back:
#' A function that returns an image of the input's shape (a skeleton, a
#' distance map, a binary matrix) returns a plain matrix with the input's
#' dimensions and its dimnames, and no other attribute: a class or other
#' attributes of the input are not carried over, since the result is no
#' longer the kind of object the input was. One exception: [as_binary()]
#' and [read_binary()] keep a threshold they chose from the image as the
#' attribute `"threshold"` (the cut of `threshold = "otsu"`, or the name of
#' a local method), so that it can be reported and used again, e.g.
#' `attr(read_binary(file, threshold = "otsu"), "threshold")`.
#'
#' @section Errors:
#' Anything that is not a binary image stops with an error of class
#' `"vasko_error_image"`; like every error of the package it is also of
#' class `"vasko_error"`, so `tryCatch(..., vasko_error_image = function(e)
#' ...)` catches it. [vasko_conditions] lists every error and warning class
#' and what raises it.
#'
#' @name binary_images
#' @examples
#' mask <- matrix(c(0, 255, 255, 0), 2)
#' thin(mask)
#'
#' grey <- matrix(c(0.1, 0.8, 0.9, 0.2), 2)
#' tryCatch(thin(grey), vasko_error_image = function(e) conditionMessage(e))
#' thin(as_binary(grey))
NULL

# The image to use: a logical or numeric matrix whose values are 0/1 (or
# TRUE/FALSE), a 0/255 mask turned into 0/1, or an error that says what was
# found and how to binarise it. With `raw = TRUE` only the type and shape are
# checked, for callers that hand other values to the compiled routines.
# `values` is pixel_values_cpp(image) when the caller has it already. With
# `volume = TRUE` a volume (see is_volume()) passes too, as a plain array
# (logical, integer or raw) with its dim and dimnames; without it a volume
# is refused with an error saying so.
check_image <- function(image, arg = "image", raw = FALSE, values = NULL, volume = FALSE) {
  if (is_volume(image)) {
    if (!volume) vasko_abort(volume_refused_message(image, arg), "image")
    image <- plain_array(image)
  } else {
    is_values <- is.numeric(image) || is.logical(image)
    if (!is.matrix(image) || !is_values || is.object(image) && !raw) {
      vasko_abort(not_an_image_message(image, arg, volume), "image")
    }
  }
  if (raw) return(image)
  if (is.null(values)) values <- pixel_values_cpp(image)
  if (values[["missing"]] > 0) {
    vasko_abort(sprintf(paste(
      "`%s` has %s NA %s%s; a binary image has none.",
      "Decide what they are, e.g. `%s[is.na(%s)] <- 0`."),
      arg, format(values[["missing"]], big.mark = ","), element_word(image),
      if (values[["missing"]] == 1) "" else "s", arg, arg), "image")
  }
  if (is.logical(image) || values[["zero_one"]] == 1) return(image)
  if (values[["zero_255"]] == 1) {
    if (is.raw(image)) {
      image[image != as.raw(0L)] <- as.raw(1L)
      return(image)
    }
    mask <- image != 0
    storage.mode(mask) <- "integer"
    return(mask)
  }
  # A range of 0 to 1 does not show what is wrong: name a value that is.
  include <- if (values[["lowest"]] == 0 && values[["highest"]] == 1) {
    other <- which(image != 0 & image != 1)[[1]]
    place <- arrayInd(other, dim(image))
    axes <- c("row", "column", "slice")[seq_along(place)]
    sprintf(" and include %s (%s)", format(image[[other]], digits = 4),
            paste(axes, format_count(place), collapse = ", "))
  } else ""
  vasko_abort(sprintf(paste(
    "`%s` must be a binary image (0/1 or logical), but its values run from %s to %s%s.",
    "Binarise it first, e.g. `as_binary(%s)` (foreground above 0.5),",
    "`as_binary(%s, threshold = \"otsu\")` or `as_binary(%s, invert = TRUE)` for dark shapes;",
    "see ?binary_images."),
    arg, format(values[["lowest"]], digits = 4), format(values[["highest"]], digits = 4), include,
    arg, arg, arg), "image")
}

element_word <- function(image) if (length(dim(image)) == 3L) "voxel" else "pixel"

# A volume as the compiled routines take it: its values, dim and dimnames.
plain_array <- function(image) {
  if (!is.object(image) && is.null(attr(image, "spacing", exact = TRUE))) return(image)
  names <- dimnames(image)
  attributes(image) <- c(list(dim = dim(image)), if (!is.null(names)) list(dimnames = names))
  image
}

volume_refused_message <- function(image, arg) {
  sprintf(paste(
    "`%s` is a volume (%s voxels), but this function takes two-dimensional images (matrices) only",
    "so far. Pass one slice, e.g. `%s[, , 1]`; see ?binary_images."),
    arg, paste(dim(image), collapse = " x "), arg)
}

not_an_image_message <- function(image, arg, volume = FALSE) {
  advice <- sprintf("Binarise it first with `as_binary(%s)`; see ?binary_images.", arg)
  what <- if (inherits(image, "nativeRaster")) {
    "a nativeRaster (packed colours)"
  } else if (inherits(image, "raster")) {
    "a raster of colours"
  } else if (inherits(image, "magick-image")) {
    "a magick image"
  } else if (inherits(image, "cimg")) {
    "an imager image"
  } else if (inherits(image, "Image")) {
    "an EBImage image"
  } else if (is.array(image) && length(dim(image)) == 3L &&
             (is.numeric(image) || is.logical(image) || is.raw(image))) {
    planes <- dim(image)[[3]]
    advice <- if (volume) {
      sprintf(paste(
        "If it is a colour image, binarise it first with `as_binary(%s)`; if it is a volume",
        "of %d slices, mark it as one with `as_volume(%s)`. See ?as_volume."), arg, planes, arg)
    } else {
      sprintf(paste(
        "If it is a colour image, binarise it first with `as_binary(%s)`. If it is a volume",
        "of %d slices: this function takes two-dimensional images (matrices) only so far;",
        "pass one slice, e.g. `%s[, , 1]`. See ?binary_images."), arg, planes, arg)
    }
    sprintf("a %s array with %d channel%s", paste(dim(image), collapse = " x "), planes,
            if (planes == 1L) "" else "s")
  } else if (is.matrix(image) && (is.numeric(image) || is.logical(image))) {
    sprintf("a matrix of class \"%s\"", class(image)[[1]])
  } else {
    advice <- "An image is a logical matrix, or a numeric matrix of 0 and 1; see ?binary_images."
    if (is.array(image) && length(dim(image)) > 3L) {
      sprintf("a %d-dimensional array", length(dim(image)))
    } else if (is.matrix(image)) sprintf("a %s matrix", typeof(image)) else
      sprintf("an object of class \"%s\"", class(image)[[1]])
  }
  sprintf("`%s` must be a binary image, not %s. %s", arg, what, advice)
}

# A single number, optionally whole and within [lower, upper]; Inf passes
# only with `infinite = TRUE`. Returns the number.
check_number <- function(x, arg, lower = -Inf, upper = Inf, whole = FALSE,
                         infinite = FALSE) {
  ok <- is.numeric(x) && !is.object(x) && length(x) == 1L && !is.na(x) &&
    (is.finite(x) || infinite) && x >= lower && x <= upper &&
    (!whole || is.infinite(x) || x == trunc(x))
  if (!ok) {
    kind <- if (whole) "whole number" else "number"
    range <- if (lower == 0 && upper == Inf) {
      paste(" non-negative", kind)
    } else if (lower > -Inf && upper < Inf) {
      sprintf(" %s from %s to %s", kind, format(lower), format(upper))
    } else if (lower > -Inf) {
      sprintf(" %s of at least %s", kind, format(lower))
    } else if (upper < Inf) {
      sprintf(" %s of at most %s", kind, format(upper))
    } else {
      paste0(if (infinite) " " else " finite ", kind)
    }
    vasko_abort(sprintf("`%s` must be a single%s%s.", arg, range,
                        if (infinite) " or `Inf`" else ""), "number")
  }
  x
}

check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    vasko_abort(sprintf("`%s` must be TRUE or FALSE.", arg), "flag")
  }
  x
}

# match.arg() with a message that names the argument: the default (the whole
# vector of choices) gives the first choice. Without `choices`, they are read
# from the calling function's default for `arg`.
check_choice <- function(x, choices = NULL, arg = deparse(substitute(x))) {
  if (is.null(choices)) {
    caller <- sys.function(sys.parent())
    choices <- eval(formals(caller)[[arg]], envir = environment(caller))
  }
  if (identical(x, choices)) return(choices[[1]])
  if (!is.character(x) || length(x) != 1L || is.na(x) || !x %in% choices) {
    vasko_abort(sprintf("`%s` must be one of %s, not %s.", arg,
                        paste0("\"", choices, "\"", collapse = ", "), describe_value(x)),
                "choice")
  }
  x
}

# A short description of a value for error messages.
describe_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.atomic(x) && length(x) == 1L && !is.object(x)) {
    return(if (is.character(x) && !is.na(x)) sprintf("\"%s\"", x) else format(x))
  }
  if (is.atomic(x) && !is.object(x)) return(sprintf("a %s vector of length %d", typeof(x), length(x)))
  sprintf("an object of class \"%s\"", class(x)[[1]])
}

# The iteration limit as the compiled routines take it: a whole number,
# with Inf meaning "until nothing changes".
as_iteration_limit <- function(max_iter, arg = "max_iter") {
  check_number(max_iter, arg, lower = 0, whole = TRUE, infinite = TRUE)
  if (max_iter >= .Machine$integer.max) .Machine$integer.max else as.integer(max_iter)
}

# The attribute policy for a result of the input's shape: its dimensions and
# the input's dimnames, nothing else.
with_dimnames_of <- function(result, image) {
  attributes(result) <- c(list(dim = dim(result)),
                          if (!is.null(dimnames(image))) list(dimnames = dimnames(image)))
  result
}

# The compiled tables of names that R's choices are read from: thinning
# methods, distance metrics (and which take a spacing) and connectivities
# (and for how many dimensions). Read once per session.
compiled_tables <- local({
  tables <- NULL
  function() {
    if (is.null(tables)) tables <<- vasko_tables_cpp()
    tables
  }
})

# The size of a pixel (a voxel in a volume) as the compiled routines take
# it: one positive finite number per dimension of the image, in R's array
# order (row, col, slice), from one number or one per dimension. `dims` is
# the image's dim(); without it the image is taken to be a matrix.
check_spacing <- function(spacing, dims = NULL, arg = "spacing") {
  count <- if (is.null(dims)) 2L else length(dims)
  pixel <- valid_spacing(spacing, count)
  if (is.null(pixel)) {
    axes <- c("row", "col", "slice")[seq_len(count)]
    vasko_abort(sprintf("`%s` must be one positive number or %s, c(%s): the size of a pixel.",
                        arg, c("two", "three")[[count - 1L]], paste(axes, collapse = ", ")),
                "spacing")
  }
  pixel
}

# The same without the error: NULL for a spacing that is not valid.
valid_spacing <- function(spacing, count = 2L) {
  ok <- is.numeric(spacing) && !is.object(spacing) && length(spacing) %in% c(1L, count) &&
    all(is.finite(spacing)) && all(spacing > 0)
  if (ok) as.double(rep_len(spacing, count))
}
