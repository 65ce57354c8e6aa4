#' Turn an image into a binary 0/1 matrix
#'
#' `as_binary()` turns what R holds as an image into the integer 0/1 matrix
#' that [thin()], [distance_transform()] and [medial_axis()] expect: 1 for
#' foreground, 0 for background, row 1 at the top. `read_binary()` reads a
#' PNG, JPEG or TIFF file and does the same; `read_grey()` reads the file's
#' grey values (luminance) as a double matrix, with the same checks, for
#' thresholds of your own.
#'
#' @section What is accepted:
#' * A logical matrix: `TRUE` is foreground; `threshold` is not used.
#' * A numeric matrix: pixels above `threshold` are foreground.
#' * A raster (from [grDevices::as.raster()]) or a `nativeRaster` (from
#'   `png::readPNG(native = TRUE)`): colours are turned into luminance in
#'   0 to 1, then thresholded.
#' * A 3-D array of height x width x channels, as `png::readPNG()`,
#'   `jpeg::readJPEG()` and `tiff::readTIFF()` return it, with 1 (grey), 2
#'   (grey and alpha), 3 (RGB) or 4 (RGBA) channels. RGB is turned into
#'   luminance with the Rec. 709 weights 0.2126, 0.7152 and 0.0722.
#' * A magick image (from `magick::image_read()`; its first frame) or the
#'   bitmap of `magick::image_data()`, an imager `cimg` (its first depth
#'   slice) and an EBImage `Image` (its first frame). Their pixels are
#'   taken as 0 to 1 (magick's bytes are divided by 255) and laid out with
#'   row 1 at the top.
#'
#' Transparent pixels are laid over white first, as the image looks on a
#' white page: a fully transparent pixel has luminance 1. `NA` pixels are
#' refused; infinite values are allowed (`Inf` is above every threshold).
#'
#' By default bright pixels are foreground, which suits masks (white shapes
#' on black) and fluorescence images. For a dark drawing on white paper,
#' or dark roots on a light scan, use `invert = TRUE`.
#'
#' @section Otsu's threshold:
#' `threshold = "otsu"` chooses the cut that maximises the between-class
#' variance of a 256-bin histogram spread over the range of the image's
#' finite values. Class sizes and means are counted in doubles from the
#' values themselves, so the result is right for images of any size. The
#' cut is the largest value of the lower class: pixels above it are
#' foreground. Infinite values take no part in choosing the cut (they
#' would stretch the bins over an infinite range) but are thresholded like
#' the others. An image whose finite values are all equal has no
#' foreground (an all-infinite image: `Inf` is foreground). For 8-bit
#' images this is the cut that `skimage.filters.threshold_otsu()` finds.
#'
#' @section Local thresholds:
#' `threshold = "sauvola"` or `"mean"` compares each pixel with a threshold
#' of its own, computed by [threshold_local()] from the window around it:
#' for pages and photos whose lighting changes across the picture. Its
#' settings `window`, `k`, `r` and `offset` are passed through `...`, e.g.
#' `read_binary(file, threshold = "sauvola", window = 25, invert = TRUE)`
#' for dark writing on unevenly lit paper.
#'
#' @section The threshold used:
#' A threshold chosen from the image is kept on the result as the attribute
#' `"threshold"`: the cut of `"otsu"` (pixels above it are foreground), or
#' the name of the local method. A threshold given as a number is not
#' stored. A threshold that leaves an image with contrast all background or
#' all foreground gives a warning of class `"vasko_warning_threshold"` that
#' shows the image's range of values (a 16-bit file holding 8-bit values
#' reads as 0 to 0.0039, all below the default 0.5).
#'
#' @section Reading files:
#' `read_binary()` and `read_grey()` find the format from the file's first
#' bytes, not its extension, and read the header before any decoder sees
#' the file: a header a decoder would crash on or misread (a TIFF directory
#' entry without values, strips beyond the end of the file, a JPEG or PNG
#' too short for the size it declares) gives an error naming the file. From
#' the declared size, channels and depth they estimate the memory that
#' decoding takes and refuse, before any is spent, an image of more pixels
#' than the option `vasko.max_pixels` (by default 2^28, about 268 million,
#' e.g. 16384 x 16384) or one that would take more than the option
#' `vasko.max_memory` bytes (by default 5e9, 5 GB). At its peak reading
#' takes about 12 bytes per pixel for 8-bit grey and 16 for 8-bit colour
#' (decoded, grey values, 0/1 result), 36 for 16-bit RGB and 72 for CMYK
#' JPEGs; raise the limits with
#' `options(vasko.max_pixels = 5e8, vasko.max_memory = 10e9)` if you have
#' the memory.
#'
#' * PNG needs the package png; 16-bit images are read at full depth.
#' * JPEG needs the package jpeg; 8-bit JPEGs (12-bit and lossless ones are
#'   refused with an error). CMYK JPEGs (as printers' and some scanners'
#'   software writes them) are converted to RGB first, with the inverted
#'   channels that an Adobe marker declares.
#' * TIFF needs the package tiff, which reads 8-, 16- and 32-bit grey and
#'   RGB(A) images in one plane, any compression. Uncompressed files of
#'   other layouts are read by vasko itself: 1-, 2- and 4-bit images,
#'   separate planes, signed integers (scaled to -1 to 1), 32- and 64-bit
#'   floats (as they are) and WhiteIsZero grey. Compressed ones go through
#'   libtiff's colour interface, at 8 bits: palettes, CMYK, YCbCr, 1-bit
#'   fax files, separate planes. What none of these reads (compressed
#'   floats, tiled files of those layouts) is refused with an error that
#'   says which layout it is. Integers are scaled to 0 to 1 by their
#'   largest value (32-bit ones by 2^32, as the tiff package does). One
#'   image per call: `page` chooses the page of a multi-page file (a stack
#'   from a microscope), and [count_pages()] says how many there are.
#'
#' A file that cannot be read gives an error of class `"vasko_error_file"`
#' that names the file and the likely cause (a folder, an empty or
#' truncated file, a damaged header, a file that is not an image of a
#' known format, a layout that is not supported); running out of memory
#' while decoding gives one of class `"vasko_error_memory"`. A decoder's
#' warnings, and libjpeg's notes on corrupt or missing data (which it only
#' prints), are passed on as warnings of class `"vasko_warning_file"` that
#' name the file: a truncated JPEG, whose missing part reads as grey, never
#' comes back without one.
#'
#' @section Volumes:
#' A volume (see [as_volume()]: a marked array, or a logical or raw one, or
#' one of more than 4 slices) of grey values is thresholded voxel for voxel
#' into a binary volume: a fixed `threshold`, or `"otsu"` chosen from the
#' histogram of the whole volume, and `invert`, as for images. Raw voxels
#' are 8-bit grey values: byte b is the grey value b / 255 (as magick's
#' bytes are), so the default threshold 0.5 keeps the bytes above 127, and
#' the result of a raw volume is raw (1 byte a voxel). The local
#' thresholds are for images only so far: binarise a volume's slices one by
#' one for them. An unmarked numeric array of 1 to 4 planes is a colour
#' image, as above.
#'
#' @param x The image: a numeric or logical matrix, a raster, a 3-D array of
#'   height x width x 1 to 4 channels, or an image of magick, imager or
#'   EBImage; or a volume of grey values. See "What is accepted".
#' @param threshold Pixels whose value (or luminance) is above `threshold`
#'   are foreground: a single number; `"otsu"` to choose it from the
#'   image's histogram with Otsu's method; or `"sauvola"` or `"mean"` for a
#'   local threshold of each pixel (see "Local thresholds").
#' @param invert If `TRUE`, pixels at or below the threshold are foreground
#'   instead.
#' @param ... The settings of a local threshold, passed to
#'   [threshold_local()]: `window`, `k`, `r` (`"sauvola"` only) and
#'   `offset`. Only for `threshold = "sauvola"` or `"mean"`.
#' @return `as_binary()` and `read_binary()`: an integer matrix of 0 and 1
#'   with the height and width of the image (and, for a matrix, its
#'   dimnames), with the attribute `"threshold"` when the threshold was
#'   chosen from the image. For a volume, a binary volume of its shape,
#'   dimnames and spacing (integer 0/1, raw for a raw volume), with the
#'   same attribute `"threshold"`. `read_grey()`: a double matrix of the image's
#'   grey values, 0 to 1 for integer files.
#' @references
#' Otsu, N. (1979). A threshold selection method from gray-level
#' histograms. *IEEE Transactions on Systems, Man, and Cybernetics*, 9(1),
#' 62–66. \doi{10.1109/TSMC.1979.4310076}
#' @seealso [plot_binary()] to look at the result, [binary_images] for what
#'   the other functions take, [threshold_local()] for the local thresholds
#'   themselves.
#' @export
#' @examples
#' grey <- matrix(c(0.1, 0.9, 0.4,
#'                  0.8, 0.2, 0.7), nrow = 2, byrow = TRUE)
#' as_binary(grey)
#' as_binary(grey, threshold = 0.3, invert = TRUE)
#' as_binary(grey, threshold = "otsu")
#' as_binary(grey, threshold = "sauvola", window = 3)
#'
#' # An RGB array as png::readPNG() returns it: a red square on white.
#' rgb <- array(1, c(4, 4, 3))
#' rgb[2:3, 2:3, 2:3] <- 0
#' as_binary(rgb, invert = TRUE)
as_binary <- function(x, threshold = 0.5, invert = FALSE, ...) {
  check_threshold(threshold)
  check_flag(invert, "invert")
  local <- check_local_settings(threshold, list(...))
  if (is_volume(x)) return(binarise_volume(x, threshold, invert, local))
  values <- image_values(x)
  result <- binarise(values, threshold, invert, local, "`x`")
  if (is.matrix(x) && !is.object(x) && !is.null(dimnames(x))) dimnames(result) <- dimnames(x)
  result
}

# A volume's grey values to a binary volume, by a global threshold.
binarise_volume <- function(x, threshold, invert, local) {
  if (identical(threshold, "sauvola") || identical(threshold, "mean")) {
    vasko_abort(sprintf(paste(
      "`threshold = \"%s\"` is a local threshold, for two-dimensional images only so far;",
      "`x` is a volume. Use a number or \"otsu\", or binarise its slices one by one."),
      threshold), "choice")
  }
  spacing <- image_spacing(x)
  # The compiled thresholds read the values and dim only: the volume goes
  # on with its class, uncopied.
  result <- binarise(x, threshold, invert, local, "`x`")
  chosen <- attr(result, "threshold", exact = TRUE)
  result <- volume_result(result, x, spacing, binary = TRUE)
  if (!is.null(chosen)) attr(result, "threshold") <- chosen
  result
}

# ---- Pixel values --------------------------------------------------------

# Grey values (or luminance) of an image as a numeric or logical matrix,
# sharing the input's memory where it already is one.
image_values <- function(x) {
  if (inherits(x, "magick-image")) return(magick_values(x))
  if (inherits(x, "bitmap") && is.raw(x)) return(bitmap_values(x))
  if (inherits(x, "cimg")) return(cimg_values(x))
  if (isS4(x) && inherits(x, "Image")) return(ebimage_values(x))
  if (inherits(x, "nativeRaster")) return(luminance_cpp(x))
  if (inherits(x, "raster")) return(colour_luminance(as.matrix(x)))
  if (is.matrix(x) && (is.numeric(x) || is.logical(x))) {
    return(if (is.object(x)) unclass(x) else x)
  }
  channels <- if (is.array(x) && length(dim(x)) == 3L) dim(x)[[3]] else 0L
  if (!(is.numeric(x) || is.logical(x)) || !(channels %in% 1:4)) {
    vasko_abort(paste(
      "`x` must be a numeric or logical matrix, a raster, a 3-D array",
      "of height x width x 1 to 4 channels (grey, grey and alpha, RGB, RGBA),",
      "or an image of magick, imager or EBImage."), "image")
  }
  channel_luminance(x)
}

# Grey values of a height x width x 1 to 4 channel array: channel 1 for
# grey, rgb_luminance() for colour, laid over_white() where there is alpha.
# Compiled, so that the channels are not copied one by one.
channel_luminance <- function(x) luminance_cpp(x)

rgb_luminance <- function(red, green, blue) 0.2126 * red + 0.7152 * green + 0.0722 * blue

# Lays a pixel of opacity `alpha` over white.
over_white <- function(grey, alpha) grey * alpha + (1 - alpha)

colour_luminance <- function(colours) {
  rgba <- grDevices::col2rgb(colours, alpha = TRUE) / 255
  grey <- rgb_luminance(rgba[1, ], rgba[2, ], rgba[3, ])
  matrix(over_white(grey, rgba[4, ]), nrow(colours), ncol(colours))
}

# magick's bitmaps are raw arrays of channels x width x height.
bitmap_values <- function(x) {
  size <- dim(x)
  values <- aperm(array(as.integer(unclass(x)) / 255, size), c(3L, 2L, 1L))
  if (size[[1]] == 1L) matrix(values, size[[3]], size[[2]]) else channel_luminance(values)
}

magick_values <- function(x) {
  if (!requireNamespace("magick", quietly = TRUE)) {
    vasko_abort("Reading a magick image needs the package magick.", "package")
  }
  if (length(x) == 0L) vasko_abort("`x` is a magick image without frames.", "image")
  bitmap_values(magick::image_data(x[1], channels = "rgba"))
}

# imager: width x height x depth x colour, values as they were read.
cimg_values <- function(x) {
  size <- dim(x)
  slice <- array(unclass(x), size)[, , 1L, , drop = FALSE]
  values <- aperm(array(slice, size[c(1L, 2L, 4L)]), c(2L, 1L, 3L))
  if (size[[4]] == 1L) matrix(values, size[[2]], size[[1]]) else channel_luminance(values)
}

# EBImage: width x height (x channels or frames); the first frame of a
# colour image has three channels.
ebimage_values <- function(x) {
  data <- x@.Data
  size <- dim(data)
  colour <- isTRUE(tryCatch(x@colormode == 2L, error = function(e) FALSE))
  if (length(size) == 2L) return(t(data))
  if (colour) {
    values <- aperm(data[, , seq_len(min(3L, size[[3]])), drop = FALSE], c(2L, 1L, 3L))
    return(channel_luminance(values))
  }
  t(data[, , 1L])
}
