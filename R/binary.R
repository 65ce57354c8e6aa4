#' Turn an image into a binary 0/1 matrix
#'
#' `as_binary()` turns what R holds as an image into the integer 0/1 matrix
#' that [thin()], [distance_transform()] and [medial_axis()] expect: 1 for
#' foreground, 0 for background, row 1 at the top. `read_binary()` reads a
#' PNG, JPEG or TIFF file and does the same.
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
#' @section Reading files:
#' `read_binary()` finds the format from the file's first bytes, not its
#' extension, and reads the image's size from its header before decoding
#' it: an image of more pixels than the option `vasko.max_pixels` (by
#' default 2^28, about 268 million, e.g. 16384 x 16384) is refused before
#' any memory is spent on it. Reading a grey image takes about 12 bytes per
#' pixel at its peak (the decoded grey values and the 0/1 result); raise
#' the limit with `options(vasko.max_pixels = 5e8)` if you have the memory.
#'
#' * PNG needs the package png; 16-bit images are read at full depth.
#' * JPEG needs the package jpeg. CMYK JPEGs (as printers' and some
#'   scanners' software writes them) are converted to RGB first, with the
#'   inverted channels that an Adobe marker declares.
#' * TIFF needs the package tiff; 8-, 16- and 32-bit images, one image per
#'   call: `page` chooses the page of a multi-page file (a stack from a
#'   microscope), and [count_pages()] says how many there are.
#'
#' A file that cannot be read gives an error of class `"vasko_error_file"`
#' that names the file and the likely cause (a folder, an empty or
#' truncated file, a file that is not an image of a known format). A
#' decoder's warning (a JPEG that ends early) is passed on as a warning
#' that names the file.
#'
#' @param x The image: a numeric or logical matrix, a raster, a 3-D array of
#'   height x width x 1 to 4 channels, or an image of magick, imager or
#'   EBImage. See "What is accepted".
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
#' @seealso [plot_binary()] to look at the result, [binary_images] for what
#'   the other functions take.
#' @export
#' @examples
#' grey <- matrix(c(0.1, 0.9, 0.4,
#'                  0.8, 0.2, 0.7), nrow = 2, byrow = TRUE)
#' as_binary(grey)
#' as_binary(grey, threshold = 0.3, invert = TRUE)
#' as_binary(grey, threshold = "otsu")
#'
#' # An RGB array as png::readPNG() returns it: a red square on white.
#' rgb <- array(1, c(4, 4, 3))
#' rgb[2:3, 2:3, 2:3] <- 0
#' as_binary(rgb, invert = TRUE)
as_binary <- function(x, threshold = 0.5, invert = FALSE) {
  check_threshold(threshold)
  check_flag(invert, "invert")
  values <- image_values(x)
  if (anyNA(values)) {
    vasko_abort(sprintf(paste(
      "`x` has %s NA pixel%s; decide what they are before binarising,",
      "e.g. `x[is.na(x)] <- 0`."), format(sum(is.na(values)), big.mark = ","),
      if (sum(is.na(values)) == 1) "" else "s"), "image")
  }
  if (is.logical(values)) {
    threshold <- 0.5
  } else if (identical(threshold, "otsu")) {
    threshold <- otsu_threshold_cpp(values)
    # No finite value to choose from: Inf is foreground, -Inf is not.
    if (is.na(threshold)) threshold <- 0
  }
  result <- threshold_cpp(values, threshold, invert)
  if (is.matrix(x) && !is.object(x) && !is.null(dimnames(x))) dimnames(result) <- dimnames(x)
  result
}

#' @rdname as_binary
#' @param file Path of a PNG, JPEG or TIFF file. Needs the package png, jpeg
#'   or tiff, whichever the file calls for.
#' @param page For a TIFF file, the page to read (1 for the first); must be 1
#'   for PNG and JPEG files.
#' @export
#' @examples
#'
#' if (requireNamespace("png", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".png")
#'   png::writePNG(1 - word, file)  # black letters on white
#'   back <- read_binary(file, invert = TRUE)
#'   identical(back, word)
#' }
#'
#' coins <- system.file("extdata", "coins.png", package = "vasko")
#' if (requireNamespace("png", quietly = TRUE)) {
#'   dim(read_binary(coins, threshold = "otsu"))
#' }
read_binary <- function(file, threshold = 0.5, invert = FALSE, page = 1) {
  check_threshold(threshold)
  check_flag(invert, "invert")
  check_number(page, "page", lower = 1, whole = TRUE)
  pixels <- read_pixels(file, page)
  as_binary(pixels, threshold = threshold, invert = invert)
}

#' Count the pages of an image file
#'
#' A TIFF file can hold several images (pages), such as the planes of a
#' microscope stack; PNG and JPEG files hold one. Read page `k` with
#' `read_binary(file, page = k)`.
#'
#' @inheritParams read_binary
#' @return The number of pages, a single integer.
#' @export
#' @examples
#' if (requireNamespace("png", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".png")
#'   png::writePNG(word * 1, file)
#'   count_pages(file)
#' }
count_pages <- function(file) {
  length(image_header(file)$pages)
}

check_threshold <- function(threshold) {
  ok <- identical(threshold, "otsu") ||
    (is.numeric(threshold) && !is.object(threshold) && length(threshold) == 1L &&
       is.finite(threshold))
  if (!ok) vasko_abort("`threshold` must be a single finite number or \"otsu\".", "number")
  invisible(threshold)
}

# The file extensions of the formats read_binary() reads, for folders.
image_file_pattern <- function() "\\.(png|jpe?g|tiff?)$"

# ---- Pixel values --------------------------------------------------------

# Grey values (or luminance) of an image as a numeric or logical matrix,
# sharing the input's memory where it already is one.
image_values <- function(x) {
  if (inherits(x, "magick-image")) return(magick_values(x))
  if (inherits(x, "bitmap") && is.raw(x)) return(bitmap_values(x))
  if (inherits(x, "cimg")) return(cimg_values(x))
  if (isS4(x) && inherits(x, "Image")) return(ebimage_values(x))
  if (inherits(x, "nativeRaster")) return(native_luminance(x))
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

# A nativeRaster packs each pixel into one integer as bytes R, G, B, A from
# the lowest byte up; stored row by row.
native_luminance <- function(x) {
  size <- attr(x, "dim")
  packed <- as.numeric(unclass(x)) %% 2^32
  byte <- function(k) (packed %/% 256^k) %% 256 / 255
  grey <- over_white(rgb_luminance(byte(0), byte(1), byte(2)), byte(3))
  matrix(grey, size[[1]], size[[2]], byrow = TRUE)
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

# ---- Files ---------------------------------------------------------------

read_pixels <- function(file, page = 1) {
  header <- image_header(file)
  if (page > length(header$pages)) {
    vasko_abort(sprintf("`page` is %d, but %s has %d page%s.", as.integer(page),
                        header$name, length(header$pages),
                        if (length(header$pages) == 1L) "" else "s"), "file")
  }
  size <- header$pages[[page]]
  limit <- getOption("vasko.max_pixels", 2^28)
  if (prod(as.numeric(size)) > limit) {
    vasko_abort(sprintf(paste(
      "%s is %s x %s pixels, more than the limit of %s pixels (option `vasko.max_pixels`).",
      "Reading it takes about %s GB; if you have the memory, raise the limit with",
      "`options(vasko.max_pixels = %s)`."),
      header$name, format(size[[1]], big.mark = ","), format(size[[2]], big.mark = ","),
      format(limit, big.mark = ",", scientific = FALSE),
      format(signif(prod(as.numeric(size)) * 12 / 1e9, 2)),
      format(ceiling(prod(as.numeric(size)) / 1e8) * 1e8, scientific = FALSE)), "size")
  }
  package <- switch(header$format, png = "png", jpeg = "jpeg", tiff = "tiff")
  if (!requireNamespace(package, quietly = TRUE)) {
    vasko_abort(sprintf("Reading %s (a %s file) needs the package %s: install.packages(\"%s\").",
                        header$name, toupper(header$format), package, package), "package")
  }
  pixels <- decode_file(header, function() {
    switch(header$format,
      png = png::readPNG(file),
      jpeg = jpeg::readJPEG(file),
      tiff = tiff::readTIFF(file, all = page)[[1]]
    )
  })
  if (!identical(dim(pixels)[1:2], as.integer(rev(size)))) {
    vasko_abort(sprintf("%s declares %d x %d pixels but decodes to %s; the file is damaged.",
                        header$name, size[[1]], size[[2]],
                        paste(dim(pixels), collapse = " x ")), "file")
  }
  if (isFALSE(header$complete)) {
    warning(structure(class = c("vasko_warning_file", "warning", "condition"), list(
      message = sprintf(paste("%s does not end with the JPEG end-of-image marker: it is probably",
                              "truncated, and its missing part reads as grey."), header$name),
      call = NULL)))
  }
  if (isTRUE(header$cmyk)) pixels <- cmyk_to_rgb(pixels, header$adobe)
  pixels
}

# Runs a decoder, turning its errors into errors that name the file and its
# warnings into warnings that do.
decode_file <- function(header, decode) {
  withCallingHandlers(
    tryCatch(decode(), error = function(e) {
      vasko_abort(sprintf("Cannot read %s: the %s decoder failed (%s). The file is probably truncated or damaged.",
                          header$name, toupper(header$format), trimws(conditionMessage(e))), "file")
    }),
    warning = function(w) {
      warning(structure(class = c("vasko_warning_file", "warning", "condition"),
                        list(message = sprintf("While reading %s: %s", header$name,
                                               trimws(conditionMessage(w))), call = NULL)))
      invokeRestart("muffleWarning")
    }
  )
}

# CMYK as libjpeg hands it over. Files with an Adobe marker (Photoshop and
# most other writers) store the channels inverted, 1 meaning no ink.
cmyk_to_rgb <- function(pixels, inverted) {
  ink <- function(k) if (inverted) 1 - pixels[, , k] else pixels[, , k]
  white <- 1 - ink(4L)
  array(c((1 - ink(1L)) * white, (1 - ink(2L)) * white, (1 - ink(3L)) * white),
        c(dim(pixels)[1:2], 3L))
}

# The format, and the width and height of each page, read from the file's
# first bytes without decoding the pixels.
image_header <- function(file) {
  if (!is.character(file) || length(file) != 1L || is.na(file)) {
    vasko_abort("`file` must be a single file path.", "file")
  }
  if (!nzchar(file)) vasko_abort("`file` is \"\", not a file path.", "file")
  name <- sprintf("\"%s\"", file)
  if (dir.exists(file)) vasko_abort(sprintf("%s is a folder, not an image file.", name), "file")
  if (!file.exists(file)) vasko_abort(sprintf("`file` does not exist: %s.", name), "file")
  size <- file.size(file)
  if (is.na(size)) vasko_abort(sprintf("%s cannot be read.", name), "file")
  if (size == 0) vasko_abort(sprintf("%s is empty (0 bytes).", name), "file")
  connection <- file(file, "rb")
  on.exit(close(connection))
  start <- readBin(connection, "raw", 16L)
  format <- sniff_format(start)
  if (is.na(format)) {
    extension <- tolower(sub(".*\\.", "", basename(file)))
    looks <- if (grepl("^(png|jpe?g|tiff?)$", extension)) {
      sprintf("its extension says %s but it does not start like one: damaged, or another kind of file",
              toupper(sub("jpg", "jpeg", sub("tif$", "tiff", extension))))
    } else {
      "it is not a PNG, JPEG or TIFF file"
    }
    vasko_abort(sprintf("Cannot read %s: %s (it starts with %s).", name, looks,
                        paste(as.character(start[seq_len(min(8L, length(start)))]), collapse = " ")), "file")
  }
  header <- switch(format,
    png = png_header(connection, start, size),
    jpeg = jpeg_header(connection, size),
    tiff = tiff_header(file, name)
  )
  if (is.null(header)) {
    vasko_abort(sprintf("Cannot read %s: its %s header is cut short or damaged (the file is %s bytes).",
                        name, toupper(format), format(size, big.mark = ",")), "file")
  }
  c(list(format = format, name = name), header)
}

sniff_format <- function(start) {
  begins <- function(bytes) length(start) >= length(bytes) && all(start[seq_along(bytes)] == bytes)
  if (begins(as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))) return("png")
  if (begins(as.raw(c(0xff, 0xd8, 0xff)))) return("jpeg")
  if (begins(as.raw(c(0x49, 0x49, 0x2a, 0x00))) || begins(as.raw(c(0x4d, 0x4d, 0x00, 0x2a))) ||
      begins(as.raw(c(0x49, 0x49, 0x2b, 0x00))) || begins(as.raw(c(0x4d, 0x4d, 0x00, 0x2b)))) {
    return("tiff")
  }
  NA_character_
}

big_endian <- function(bytes) sum(as.numeric(bytes) * 256^rev(seq_along(bytes) - 1))

# PNG: the IHDR chunk comes first, width and height as 4-byte big-endian.
png_header <- function(connection, start, size) {
  if (size < 33 || length(start) < 16L || rawToChar(start[13:16]) != "IHDR") return(NULL)
  fields <- readBin(connection, "raw", 8L)
  if (length(fields) < 8L) return(NULL)
  width <- big_endian(fields[1:4])
  height <- big_endian(fields[5:8])
  if (width == 0 || height == 0) return(NULL)
  list(pages = list(c(width, height)))
}

# JPEG: walk the marker segments to the first start-of-frame, which holds
# the height, the width and the number of components; an Adobe APP14
# segment before it says how CMYK is stored.
jpeg_header <- function(connection, size) {
  seek(connection, 2)
  adobe <- FALSE
  repeat {
    marker <- readBin(connection, "raw", 2L)
    if (length(marker) < 2L || marker[[1]] != as.raw(0xff)) return(NULL)
    code <- as.integer(marker[[2]])
    if (code == 0xff) {
      seek(connection, seek(connection) - 1)
      next
    }
    if (code == 0xd8 || code == 0x01 || (code >= 0xd0 && code <= 0xd7)) next
    if (code == 0xd9 || code == 0xda) return(NULL)
    length_bytes <- readBin(connection, "raw", 2L)
    if (length(length_bytes) < 2L) return(NULL)
    segment <- big_endian(length_bytes) - 2
    if (segment < 0) return(NULL)
    is_frame <- code >= 0xc0 && code <= 0xcf && !code %in% c(0xc4, 0xc8, 0xcc)
    if (is_frame) {
      fields <- readBin(connection, "raw", 6L)
      if (length(fields) < 6L) return(NULL)
      height <- big_endian(fields[2:3])
      width <- big_endian(fields[4:5])
      if (width == 0 || height == 0) return(NULL)
      # libjpeg fills a truncated scan with grey and only prints a note.
      seek(connection, size - 2)
      complete <- identical(readBin(connection, "raw", 2L), as.raw(c(0xff, 0xd9)))
      return(list(pages = list(c(width, height)), cmyk = as.integer(fields[[6]]) == 4L,
                  adobe = adobe, complete = complete))
    }
    if (code == 0xee && segment >= 5) {
      adobe <- identical(rawToChar(readBin(connection, "raw", 5L)), "Adobe")
      segment <- segment - 5
    }
    if (seek(connection) + segment >= size) return(NULL)
    seek(connection, seek(connection) + segment)
  }
}

# TIFF: libtiff reads the directories without the pixels.
tiff_header <- function(file, name) {
  if (!requireNamespace("tiff", quietly = TRUE)) {
    vasko_abort(sprintf("Reading %s (a TIFF file) needs the package tiff: install.packages(\"tiff\").",
                        name), "package")
  }
  pages <- decode_file(list(name = name, format = "tiff"), function() {
    tiff::readTIFF(file, payload = FALSE, all = TRUE)
  })
  if (!is.data.frame(pages) || nrow(pages) == 0L) return(NULL)
  list(pages = Map(c, as.numeric(pages$width), as.numeric(pages$length)))
}
