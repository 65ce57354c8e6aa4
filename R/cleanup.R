# Clean-up of binary images before thinning: components, holes, small
# objects, and a local threshold for grey images.

as_connectivity <- function(connectivity, arg = "connectivity", dimensions = 2L) {
  table <- compiled_tables()$connectivities
  choices <- table$neighbours[table$dimensions == dimensions]
  ok <- is.numeric(connectivity) && length(connectivity) == 1L &&
    !is.na(connectivity) && connectivity %in% choices
  if (!ok) {
    vasko_abort(sprintf("`%s` must be %s.", arg,
                        paste(paste(head(choices, -1), collapse = ", "), tail(choices, 1), sep = " or ")),
                "choice")
  }
  as.integer(connectivity)
}

# A number of pixels: non-negative, Inf allowed (no limit).
check_pixel_count <- function(value, arg) {
  ok <- is.numeric(value) && length(value) == 1L && !is.na(value) && value >= 0
  if (!ok) vasko_abort(sprintf("`%s` must be a single non-negative number.", arg), "number")
  as.double(value)
}

# The labelling keeps its union-find links in the result, as offsets that
# must fit an int.
check_labelling_size <- function(image, arg = "image") {
  if (length(image) >= .Machine$integer.max) {
    vasko_abort(sprintf(
      "`%s` has %.0f pixels; labelling handles images of fewer than %d.",
      arg, length(image), .Machine$integer.max), "size")
  }
}

#' Label the connected components of a binary image
#'
#' Gives every connected group of foreground pixels its own number. Two
#' foreground pixels belong to the same component when a path of foreground
#' pixels joins them, stepping to one of the four direct neighbours
#' (`connectivity = 4`) or to any of the eight neighbours, diagonals included
#' (`connectivity = 8`).
#'
#' Components are numbered 1, 2, ... in the order in which R stores the
#' matrix (column-major): the component holding the first foreground pixel
#' of the first column gets 1, and so on, component by component, in the
#' order of their first pixels down the columns. `max()` of the result is the
#' number of components. scikit-image's `label()` and EBImage's `bwlabel()`
#' number in the storage order of their own arrays, row by row for NumPy.
#'
#' The labelling is done in two passes over the runs of foreground pixels
#' down each column, joined in a union-find forest: time linear in the
#' number of pixels, no recursion, and memory beyond the result of one bit
#' per pixel and one integer per run, so it runs on images of hundreds of
#' millions of pixels (fewer than 2^31 - 1).
#'
#' @inheritParams thin
#' @param connectivity 8 (the default: diagonal neighbours touch) or 4.
#' @return An integer matrix of the shape of `image`, with its dimnames:
#'   0 on background, the component's number on foreground.
#' @references
#' Wu, K., Otoo, E. and Suzuki, K. (2009). Optimizing two-pass
#' connected-component labeling algorithms. *Pattern Analysis and
#' Applications*, 12(2), 117–135. \doi{10.1007/s10044-008-0109-y}
#' @seealso [count_pieces()], [remove_small_objects()], [fill_holes()].
#' @export
#' @examples
#' img <- matrix(c(1, 1, 0, 0,
#'                 0, 0, 0, 1,
#'                 1, 0, 1, 0,
#'                 1, 0, 0, 0), nrow = 4, byrow = TRUE)
#' label_components(img)                   # diagonal steps join
#' label_components(img, connectivity = 4) # they do not
#' max(label_components(img))              # the number of components
label_components <- function(image, connectivity = 8) {
  image <- check_image(image)
  connectivity <- as_connectivity(connectivity)
  check_labelling_size(image)
  with_dimnames_of(label_components_cpp(image, connectivity, 0L), image)
}

#' Fill the holes of a binary image
#'
#' A hole is a connected group of background pixels that does not touch the
#' image's border: the inside of a ring, a bubble in a grain, the lumen of a
#' vessel. `fill_holes()` turns every hole into foreground and leaves the
#' background that reaches the border as it is.
#'
#' `connectivity` is that of the objects; holes are connected the other way
#' (4-connected for 8-connected objects, the default, and 8-connected for
#' 4-connected ones), so that a ring closed by a diagonal step still encloses
#' its hole. The default gives the same result as
#' `scipy.ndimage.binary_fill_holes()` with its default structure. Fill holes
#' before thinning to get a skeleton without loops around them.
#'
#' On photos the background between touching objects (grass blades, fibres,
#' a network of vessels) is often enclosed too, and filling every hole
#' turns the picture into one solid shape. `max_size` fills only the holes
#' of at most that many pixels: pores, bubbles and specks left by a
#' threshold. This is scikit-image's `remove_small_holes()`, with two
#' differences: its `area_threshold` fills holes *smaller* than it, so
#' `area_threshold = a` is `max_size = a - 1` here; and it also fills small
#' background pieces that touch the border, which are never holes here.
#'
#' @inheritParams label_components
#' @param connectivity The connectivity of the objects: 8 (the default) or
#'   4.
#' @param max_size The largest hole that is filled, in pixels: a single
#'   non-negative number. `Inf` (the default) fills every hole.
#' @return An integer 0/1 matrix of the shape of `image`, with its
#'   dimnames: 1 on the foreground and on the filled holes.
#' @seealso [count_holes()], [remove_small_objects()].
#' @export
#' @examples
#' ring <- matrix(1L, 5, 5)
#' ring[2:4, 2:4] <- 0L
#' ring
#' fill_holes(ring)
#'
#' # Only holes of at most 4 pixels: the 9-pixel hole stays open.
#' fill_holes(ring, max_size = 4)
#'
#' # A gap in the ring lets the background in: nothing to fill.
#' ring[1, 3] <- 0L
#' fill_holes(ring)
fill_holes <- function(image, connectivity = 8, max_size = Inf) {
  image <- check_image(image)
  connectivity <- as_connectivity(connectivity)
  max_size <- check_pixel_count(max_size, "max_size")
  check_labelling_size(image)
  with_dimnames_of(fill_holes_cpp(image, connectivity, max_size), image)
}

#' Remove small objects from a binary image
#'
#' Sets to background every connected component of foreground pixels with
#' fewer than `min_size` pixels: specks of noise, dust, stray pixels left by
#' a threshold. Components of `min_size` pixels or more are kept whole.
#'
#' This is scikit-image's `remove_small_objects()` on a binary image, with
#' the same `min_size` rule (strictly smaller objects go). Its default
#' connectivity is 4 (`connectivity=1`); here it is 8, as everywhere in
#' this package.
#'
#' @inheritParams label_components
#' @param min_size The smallest number of pixels an object keeps: a single
#'   non-negative number (64 by default, as in scikit-image).
#' @return An integer 0/1 matrix of the shape of `image`, with its
#'   dimnames.
#' @seealso [label_components()], [fill_holes()].
#' @export
#' @examples
#' img <- matrix(0L, 6, 8)
#' img[2:5, 2:4] <- 1L  # 12 pixels
#' img[2, 7] <- 1L      # a speck
#' img[5:6, 7] <- 1L    # 2 pixels
#' remove_small_objects(img, min_size = 3)
remove_small_objects <- function(image, min_size = 64, connectivity = 8) {
  image <- check_image(image)
  min_size <- check_pixel_count(min_size, "min_size")
  connectivity <- as_connectivity(connectivity)
  check_labelling_size(image)
  with_dimnames_of(remove_small_objects_cpp(image, min_size, connectivity), image)
}

#' Local threshold of a grey image
#'
#' A threshold for every pixel, computed from the grey values in a window
#' centred on it, for images whose lighting changes across the picture
#' (page scans with shadows, microscopy with uneven illumination), where
#' one global threshold turns dark corners into blobs. Compare the image
#' with the result to binarise it: `x > threshold_local(x)` for bright
#' objects, `x < threshold_local(x)` for dark ones such as text.
#'
#' With m the mean and s the standard deviation of the window (dividing by
#' the number of pixels):
#'
#' * `"sauvola"` (the default): m (1 + k (s / r - 1)) - `offset`. Flat
#'   regions (small s) get a threshold below their mean, so that paper stays
#'   background; regions with contrast get one close to their mean.
#' * `"mean"`: m - `offset`.
#'
#' These are scikit-image's `threshold_sauvola()` and
#' `threshold_local(method = "mean")`, with the same edge handling: beyond
#' the border the image is mirrored, about the edge pixel for `"sauvola"`
#' (d c b | a b c d, NumPy's `"reflect"`) and about the edge for `"mean"`
#' (d c b a | a b c d, SciPy's `"reflect"`), repeatedly for windows larger
#' than the image. On scikit-image's sample page `text.png` the thresholds
#' agree with scikit-image's to about 1e-12.
#'
#' The window sums are running sums over columns and rows, the idea of
#' integral images without storing one: the cost per pixel does not depend
#' on the window size, and the memory beyond the result is a few columns.
#' Sums are accumulated in long double (64-bit mantissa on x86; plain double
#' where the platform has nothing wider) on values shifted by the image's
#' mid-range, so that the variance of bright, flat windows keeps its digits.
#'
#' @param x A grey image: a numeric matrix of finite values (any scale, for
#'   example 0 to 1 as [png::readPNG()] gives, or 0 to 255). `NA`, `NaN`
#'   and infinite values are refused: replace them first.
#' @param window The window's size in pixels: one odd number, or two (rows,
#'   columns). 15 by default.
#' @param method `"sauvola"` or `"mean"`.
#' @param k Sauvola's weight of the standard deviation, between 0 and 1
#'   (0.2 by default; the paper uses 0.5).
#' @param r Sauvola's dynamic range of the standard deviation. By default
#'   0.5 when every value of `x` lies in \[0, 1\], and half the range of
#'   `x` otherwise (127.5 for an image spanning 0 to 255, the value of the
#'   paper).
#' @param offset Subtracted from every threshold, 0 by default. At most the
#'   range of values of `x` (or 1, if that is larger) either way.
#' @return A double matrix of the shape of `x`, with its dimnames: the
#'   threshold of each pixel.
#' @references
#' Sauvola, J. and Pietikäinen, M. (2000). Adaptive document image
#' binarization. *Pattern Recognition*, 33(2), 225–236.
#' \doi{10.1016/S0031-3203(99)00055-2}
#'
#' Shafait, F., Keysers, D. and Breuel, T. M. (2008). Efficient
#' implementation of local adaptive thresholding techniques using integral
#' images. *Document Recognition and Retrieval XV*, 6815, 681510.
#' \doi{10.1117/12.767755}
#' @seealso [as_binary()] for a global threshold, [remove_small_objects()]
#'   and [fill_holes()] to clean the result.
#' @export
#' @examples
#' # Dark strokes on a background that brightens from left to right.
#' x <- outer(1:12, 1:16, function(r, c) 0.3 + c / 32)
#' x[6:7, 3:14] <- x[6:7, 3:14] - 0.25
#' strokes <- x < threshold_local(x, window = 7)
#' sketch(strokes)
#' # A global cut misses the stroke on the dark side.
#' sketch(x < 0.5)
threshold_local <- function(x, window = 15, method = c("sauvola", "mean"), k = 0.2,
                            r = NULL, offset = 0) {
  method <- check_choice(method)
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x))) {
    vasko_abort("`x` must be a numeric matrix of grey values.", "image")
  }
  # min() and max() scan without copying; they are finite only when every
  # value is (NA and NaN make them NA).
  lowest <- if (length(x) > 0L) min(x) else 0
  highest <- if (length(x) > 0L) max(x) else 1
  if (!is.finite(lowest) || !is.finite(highest)) {
    bad <- which(!is.finite(x))[[1L]]
    vasko_abort(sprintf(
      "`x` must hold finite values; found %s at row %d, column %d. Replace them first.",
      format(x[[bad]]), (bad - 1L) %% nrow(x) + 1L, (bad - 1L) %/% nrow(x) + 1L), "image")
  }
  ok <- is.numeric(window) && length(window) %in% 1:2 && !anyNA(window) &&
    all(window >= 1 & window <= .Machine$integer.max & window %% 2 == 1)
  if (!ok) {
    vasko_abort("`window` must be one or two odd whole numbers (rows, columns).", "number")
  }
  window <- rep_len(as.integer(window), 2L)
  number <- function(value, arg) {
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value)) {
      vasko_abort(sprintf("`%s` must be a single finite number.", arg), "number")
    }
    as.double(value)
  }
  # Bounded so that the thresholds stay within reach of the grey values: a
  # weight beyond [0, 1] or an offset larger than the image's range of
  # values classifies every pixel alike.
  within <- function(value, arg, low, high) {
    if (value < low || value > high) {
      vasko_abort(sprintf("`%s` must lie between %s and %s; it is %s.", arg,
                          format(low), format(high), format(value)), "number")
    }
    value
  }
  k <- within(number(k, "k"), "k", 0, 1)
  span <- max(1, highest - lowest)
  offset <- within(number(offset, "offset"), "offset", -span, span)
  if (is.null(r)) {
    r <- if (lowest >= 0 && highest <= 1) 0.5 else (highest - lowest) / 2
    if (r == 0) r <- 1  # a flat image: s is 0 and any r gives m (1 - k)
  } else {
    r <- number(r, "r")
    if (r <= 0) vasko_abort("`r` must be a single positive number.", "number")
  }
  if (!is.double(x)) storage.mode(x) <- "double"
  code <- match(method, c("mean", "sauvola")) - 1L
  with_dimnames_of(
    local_threshold_cpp(x, window[[1L]], window[[2L]], code, k, r, offset), x)
}
