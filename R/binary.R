#' Turn an image into a binary 0/1 matrix
#'
#' `as_binary()` turns what R holds as an image into the integer 0/1 matrix
#' that [thin()], [distance_transform()] and [medial_axis()] expect: 1 for
#' foreground, 0 for background, row 1 at the top. `read_binary()` reads a
#' PNG or JPEG file and does the same.
#'
#' @section What is accepted:
#' * A logical matrix: `TRUE` is foreground; `threshold` is not used.
#' * A numeric matrix: pixels above `threshold` are foreground.
#' * A raster (from [grDevices::as.raster()]) or a `nativeRaster` (from
#'   `png::readPNG(native = TRUE)`): colours are turned into luminance in
#'   0 to 1, then thresholded.
#' * A 3-D array of height x width x channels, as `png::readPNG()` and
#'   `jpeg::readJPEG()` return it, with 1 (grey), 2 (grey and alpha), 3
#'   (RGB) or 4 (RGBA) channels. RGB is turned into luminance with the
#'   Rec. 709 weights 0.2126, 0.7152 and 0.0722.
#'
#' Transparent pixels are laid over white first, as the image looks on a
#' white page: a fully transparent pixel has luminance 1.
#'
#' By default bright pixels are foreground, which suits masks (white shapes
#' on black). For a dark drawing on white paper use `invert = TRUE`.
#'
#' @param x The image: a numeric or logical matrix, a raster, or a 3-D
#'   array of height x width x 1 to 4 channels. See "What is accepted".
#' @param threshold Pixels whose value (or luminance) is above `threshold`
#'   are foreground: a single number, or `"otsu"` to choose it from the
#'   image's histogram with Otsu's method.
#' @param invert If `TRUE`, pixels at or below the threshold are foreground
#'   instead.
#' @return An integer matrix of 0 and 1 with the height and width of the
#'   image (and, for a matrix, its dimnames).
#' @references
#' Otsu, N. (1979). A threshold selection method from gray-level
#' histograms. *IEEE Transactions on Systems, Man, and Cybernetics*, 9(1),
#' 62–66. \doi{10.1109/TSMC.1979.4310076}
#' @seealso [plot_binary()] to look at the result.
#' @export
#' @examples
#' grey <- matrix(c(0.1, 0.9, 0.4,
#'                  0.8, 0.2, 0.7), nrow = 2, byrow = TRUE)
#' as_binary(grey)
#' as_binary(grey, threshold = 0.3, invert = TRUE)
#'
#' # An RGB array as png::readPNG() returns it: a red square on white.
#' rgb <- array(1, c(4, 4, 3))
#' rgb[2:3, 2:3, 2:3] <- 0
#' as_binary(rgb, invert = TRUE)
as_binary <- function(x, threshold = 0.5, invert = FALSE) {
  check_threshold(threshold)
  check_flag(invert, "invert")
  if (is.logical(x) && is.matrix(x)) {
    if (anyNA(x)) stop("`x` must not contain NA.", call. = FALSE)
    foreground <- x
    if (invert) foreground <- !foreground
  } else {
    values <- image_values(x)
    if (anyNA(values)) stop("`x` must not contain NA.", call. = FALSE)
    if (identical(threshold, "otsu")) threshold <- otsu_threshold(values)
    foreground <- if (invert) values <= threshold else values > threshold
  }
  result <- matrix(as.integer(foreground), nrow(foreground), ncol(foreground))
  if (is.matrix(x) && !inherits(x, c("raster", "nativeRaster"))) dimnames(result) <- dimnames(x)
  result
}

#' @rdname as_binary
#' @param file Path of a PNG or JPEG file (by extension: `.png`, `.jpg`,
#'   `.jpeg`). Needs the package png or jpeg, whichever the file calls for.
#' @export
#' @examples
#'
#' if (requireNamespace("png", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".png")
#'   png::writePNG(1 - word, file)  # black letters on white
#'   back <- read_binary(file, invert = TRUE)
#'   identical(back, word)
#' }
read_binary <- function(file, threshold = 0.5, invert = FALSE) {
  if (!is.character(file) || length(file) != 1L || is.na(file)) {
    stop("`file` must be a single file path.", call. = FALSE)
  }
  if (!file.exists(file)) stop(sprintf("`file` does not exist: %s", file), call. = FALSE)
  extension <- tolower(file_extension(file))
  reader <- switch(extension,
    png = c("png", "readPNG"),
    jpg = ,
    jpeg = c("jpeg", "readJPEG"),
    stop(sprintf("`file` must be a PNG or JPEG file (.png, .jpg, .jpeg), not \"%s\".",
                 basename(file)), call. = FALSE)
  )
  if (!requireNamespace(reader[[1]], quietly = TRUE)) {
    stop(sprintf("Reading `file` needs the package %s: install.packages(\"%s\").",
                 reader[[1]], reader[[1]]), call. = FALSE)
  }
  pixels <- getExportedValue(reader[[1]], reader[[2]])(file)
  as_binary(pixels, threshold = threshold, invert = invert)
}

file_extension <- function(file) {
  match <- regexpr("\\.([[:alnum:]]+)$", file)
  if (match < 0) "" else substring(file, match + 1L)
}

check_threshold <- function(threshold) {
  ok <- identical(threshold, "otsu") ||
    (is.numeric(threshold) && length(threshold) == 1L && is.finite(threshold))
  if (!ok) stop("`threshold` must be a single finite number or \"otsu\".", call. = FALSE)
  invisible(threshold)
}

# Grey values (or luminance) of an image as a double matrix.
image_values <- function(x) {
  if (inherits(x, "nativeRaster")) return(native_luminance(x))
  if (inherits(x, "raster")) return(colour_luminance(as.matrix(x)))
  if (is.matrix(x) && is.numeric(x)) return(x + 0)
  channels <- if (is.array(x) && length(dim(x)) == 3L) dim(x)[[3]] else 0L
  if (!(is.numeric(x) || is.logical(x)) || !(channels %in% 1:4)) {
    stop(paste("`x` must be a numeric or logical matrix, a raster, or a 3-D array",
               "of height x width x 1 to 4 channels (grey, grey and alpha, RGB, RGBA)."),
         call. = FALSE)
  }
  channel <- function(k) matrix(as.numeric(x[, , k]), dim(x)[[1]], dim(x)[[2]])
  grey <- if (channels <= 2L) channel(1L) else rgb_luminance(channel(1L), channel(2L), channel(3L))
  alpha <- switch(as.character(channels), "2" = channel(2L), "4" = channel(4L), NULL)
  if (is.null(alpha)) grey else over_white(grey, alpha)
}

rgb_luminance <- function(red, green, blue) 0.2126 * red + 0.7152 * green + 0.0722 * blue

# Lays a pixel of opacity `alpha` over white.
over_white <- function(grey, alpha) grey * alpha + (1 - alpha)

colour_luminance <- function(colours) {
  rgba <- grDevices::col2rgb(colours, alpha = TRUE) / 255
  grey <- rgb_luminance(rgba[1, ], rgba[2, ], rgba[3, ])
  matrix(over_white(grey, rgba[4, ]), nrow(colours), ncol(colours))
}

# A nativeRaster packs each pixel into one integer as bytes R, G, B, A from
# the lowest byte up; stored row by row.
native_luminance <- function(x) {
  size <- attr(x, "dim")
  packed <- as.numeric(unclass(x)) %% 2^32
  byte <- function(k) (packed %/% 256^k) %% 256 / 255
  grey <- over_white(rgb_luminance(byte(0), byte(1), byte(2)), byte(3))
  matrix(grey, size[[1]], size[[2]], byrow = TRUE)
}

# Otsu's threshold: the cut that maximises the between-class variance of a
# 256-bin histogram over the range of the values.
otsu_threshold <- function(values) {
  range <- range(values)
  if (range[[1]] == range[[2]]) return(range[[1]])
  bins <- 256L
  width <- (range[[2]] - range[[1]]) / bins
  index <- pmin(bins, floor((values - range[[1]]) / width) + 1)
  counts <- tabulate(index, bins)
  centres <- range[[1]] + (seq_len(bins) - 0.5) * width
  weight_low <- cumsum(counts)
  weight_high <- sum(counts) - weight_low
  sum_low <- cumsum(counts * centres)
  mean_low <- sum_low / weight_low
  mean_high <- (sum(counts * centres) - sum_low) / weight_high
  between <- weight_low * weight_high * (mean_low - mean_high)^2
  between[!is.finite(between)] <- -Inf
  # The cut lies at the upper edge of the best bin.
  range[[1]] + which.max(between) * width
}
