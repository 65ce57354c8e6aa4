# Thresholds, grey to binary: the checks of `threshold` and its settings,
# binarise() for as_binary() and read_binary() (a fixed cut, Otsu's, a local
# one), and threshold_local(). Compiled in src/thresholds/.

check_threshold <- function(threshold) {
  ok <- (is.character(threshold) && length(threshold) == 1L && !is.na(threshold) &&
           threshold %in% threshold_methods) ||
    (is.numeric(threshold) && !is.object(threshold) && length(threshold) == 1L &&
       is.finite(threshold))
  if (!ok) {
    vasko_abort(paste("`threshold` must be a single finite number or one of",
                      "\"otsu\", \"sauvola\" and \"mean\"."), "number")
  }
  invisible(threshold)
}

threshold_methods <- c("otsu", "sauvola", "mean")

# The settings of a local threshold passed through `...`, which only a local
# threshold takes.
check_local_settings <- function(threshold, settings) {
  if (length(settings) == 0L) return(settings)
  named <- names(settings)
  if (is.null(named) || any(!nzchar(named))) {
    vasko_abort("The arguments after `page` or `invert` must be named (`window`, `k`, `r`, `offset`).",
                "argument")
  }
  unknown <- setdiff(named, c("window", "k", "r", "offset"))
  if (length(unknown) > 0L) {
    vasko_abort(sprintf(paste("%s %s not an argument; the arguments after `invert` (and `page`) are",
                              "the local threshold's `window`, `k`, `r` and `offset`."),
                        paste0("`", unknown, "`", collapse = ", "),
                        if (length(unknown) == 1L) "is" else "are"), "argument")
  }
  if (!identical(threshold, "sauvola") && !identical(threshold, "mean")) {
    vasko_abort(sprintf(paste("%s %s only to a local threshold (`threshold = \"sauvola\"` or",
                              "\"mean\"), not to %s."),
                        paste0("`", named, "`", collapse = ", "),
                        if (length(named) == 1L) "applies" else "apply", describe_value(threshold)),
                "argument")
  }
  if (identical(threshold, "mean") && any(c("k", "r") %in% named)) {
    vasko_abort("`k` and `r` are settings of `threshold = \"sauvola\"`, not of \"mean\".", "argument")
  }
  settings
}

# Grey values to 0/1 by the threshold asked for. `what` names the image in
# messages (`x`, or the file).
binarise <- function(values, threshold, invert, local, what) {
  if (anyNA(values)) {
    vasko_abort(sprintf(paste(
      "%s has %s; decide what they are before binarising,",
      "e.g. `x[is.na(x)] <- 0`."), what, count_missing(values, "NA pixel")), "image")
  }
  chosen <- NULL
  if (is.logical(values)) {
    result <- threshold_cpp(values, 0.5, invert)
  } else if (is.raw(values)) {
    # Bytes are the grey values b / 255; compared as bytes, with the
    # largest byte whose grey value is not above the threshold.
    if (identical(threshold, "otsu")) {
      cut <- otsu_threshold_cpp(values)
      if (is.na(cut)) cut <- 0
      threshold <- chosen <- cut / 255
    } else {
      cut <- sum((0:255) / 255 <= threshold) - 1
    }
    result <- threshold_cpp(values, cut, invert)
  } else if (identical(threshold, "sauvola") || identical(threshold, "mean")) {
    if (length(values) > 0L && !all(is.finite(range(values)))) {
      vasko_abort(sprintf(paste("%s holds infinite values; a local threshold",
                                "(`threshold = \"%s\"`) needs finite ones."), what, threshold), "image")
    }
    cuts <- do.call(threshold_local, c(list(values, method = threshold), local))
    result <- if (invert) values <= cuts else values > cuts
    storage.mode(result) <- "integer"
    attributes(result) <- list(dim = dim(values))
    chosen <- threshold
  } else {
    if (identical(threshold, "otsu")) {
      threshold <- otsu_threshold_cpp(values)
      # No finite value to choose from: Inf is foreground, -Inf is not.
      if (is.na(threshold)) threshold <- 0
      chosen <- threshold
    }
    result <- threshold_cpp(values, threshold, invert)
  }
  if (!is.logical(values)) warn_one_sided(values, result, threshold, what)
  if (!is.null(chosen)) attr(result, "threshold") <- chosen
  result
}

# A threshold that puts every pixel of an image with contrast on one side is
# almost always the wrong one: say so, with the values' range.
warn_one_sided <- function(values, result, threshold, what) {
  n <- length(result)
  if (n == 0L) return(invisible())
  if (is.raw(result)) {
    # Raw volumes: counted without a copy, their bytes read as b / 255.
    sides <- pixel_values_cpp(result)
    if (sides[["lowest"]] != sides[["highest"]]) return(invisible())
    foreground <- if (sides[["lowest"]] == 0) 0 else n
    range <- pixel_values_cpp(values)
    lowest <- range[["lowest"]] / 255
    highest <- range[["highest"]] / 255
  } else {
    foreground <- sum(result)
    if (foreground != 0 && foreground != n) return(invisible())
    finite <- values[is.finite(values)]
    if (length(finite) == 0L) return(invisible())
    lowest <- min(finite)
    highest <- max(finite)
  }
  if (lowest == highest) return(invisible())
  how <- if (is.character(threshold)) sprintf("the %s threshold", threshold) else
    sprintf("threshold %s", format(threshold, digits = 4))
  hint <- if (lowest >= 0 && highest <= 255 / 65535 + 1e-12) {
    " (at most 255 in 16 bits: an 8-bit image saved with 16 bits?)"
  } else ""
  warning(structure(
    class = c("vasko_warning_threshold", "vasko_warning", "warning", "condition"),
    list(message = sprintf(paste(
      "Binarising %s with %s left no %s: every pixel is %s, but its values run from %s to %s%s.",
      "Try `threshold = \"otsu\"`, or a threshold within that range."),
      what, how, if (foreground == 0) "foreground" else "background",
      if (foreground == 0) "background" else "foreground",
      format(lowest, digits = 4), format(highest, digits = 4), hint), call = NULL)))
}

#' Local threshold of a grey image
#'
#' A threshold for every pixel, computed from the grey values in a window
#' centred on it, for images whose lighting changes across the picture
#' (page scans with shadows, microscopy with uneven illumination), where
#' one global threshold turns dark corners into blobs. Compare the image
#' with the result to binarise it: `image > threshold_local(image)` for
#' bright objects, `image < threshold_local(image)` for dark ones such as
#' text.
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
#' @param image A grey image: a numeric matrix of finite values (any scale, for
#'   example 0 to 1 as [png::readPNG()] gives, or 0 to 255). `NA`, `NaN`
#'   and infinite values are refused: replace them first.
#' @param window The window's size in pixels: one odd number, or two (rows,
#'   columns). 15 by default.
#' @param method `"sauvola"` or `"mean"`.
#' @param k Sauvola's weight of the standard deviation, between 0 and 1
#'   (0.2 by default; the paper uses 0.5).
#' @param r Sauvola's dynamic range of the standard deviation. By default
#'   0.5 when every value of `image` lies in \[0, 1\], and half the range of
#'   `image` otherwise (127.5 for an image spanning 0 to 255, the value of the
#'   paper).
#' @param offset Subtracted from every threshold, 0 by default. At most the
#'   range of values of `image` (or 1, if that is larger) either way.
#' @return A double matrix of the shape of `image`, with its dimnames: the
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
#' @param x Deprecated: the old name of `image`.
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
threshold_local <- function(image, window = 15, method = c("sauvola", "mean"), k = 0.2,
                            r = NULL, offset = 0, x) {
  if (!missing(x)) {
    image <- vasko_renamed_argument("threshold_local", "x", "image", x, !missing(image),
                                    "the grey image")
  }
  x <- image
  method <- check_choice(method)
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x))) {
    vasko_abort("`image` must be a numeric matrix of grey values.", "image")
  }
  # min() and max() scan without copying; they are finite only when every
  # value is (NA and NaN make them NA).
  lowest <- if (length(x) > 0L) min(x) else 0
  highest <- if (length(x) > 0L) max(x) else 1
  if (!is.finite(lowest) || !is.finite(highest)) {
    bad <- which(!is.finite(x))[[1L]]
    vasko_abort(sprintf(
      "`image` must hold finite values; found %s at row %d, column %d. Replace them first.",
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
