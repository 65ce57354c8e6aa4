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
#'   binary <- read_binary(coins, threshold = "otsu")
#'   print(attr(binary, "threshold"))  # the cut Otsu's method chose
#'   range(read_grey(coins))
#' }
read_binary <- function(file, threshold = 0.5, invert = FALSE, page = 1, ...) {
  check_threshold(threshold)
  check_flag(invert, "invert")
  check_number(page, "page", lower = 1, whole = TRUE)
  local <- check_local_settings(threshold, list(...))
  grey <- read_grey(file, page)
  binarise(grey, threshold, invert, local, sprintf("\"%s\"", file))
}

#' @rdname as_binary
#' @export
read_grey <- function(file, page = 1) {
  check_number(page, "page", lower = 1, whole = TRUE)
  pixels <- read_pixels(file, page)
  values <- image_values(pixels)
  rm(pixels)
  if (anyNA(values)) {
    vasko_abort(sprintf(paste(
      "Cannot read \"%s\": it decodes to %s (a floating-point image with",
      "missing values, or a damaged file)."), file, count_missing(values, "NA or NaN pixel")), "file")
  }
  values
}

#' Count the pages of an image file
#'
#' A TIFF file can hold several images (pages), such as the planes of a
#' microscope stack; PNG and JPEG files hold one. Read page `k` with
#' `read_binary(file, page = k)`, and the whole stack as a volume with
#' [read_volume()].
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

# ---- Decoding ------------------------------------------------------------

# The pixels of one page as the decoders give them (a matrix or a height x
# width x channels array), after the header has been checked and the memory
# estimated.
read_pixels <- function(file, page = 1) {
  # The tiff package has libtiff read every directory, whichever page is
  # asked for, so all of them are checked.
  header <- image_header(file)
  if (page > length(header$pages)) {
    vasko_abort(sprintf("`page` is %s, but %s has %d page%s.", format_count(page),
                        header$name, length(header$pages),
                        if (length(header$pages) == 1L) "" else "s"), "file")
  }
  info <- header$pages[[page]]
  route <- decode_route(header$format, info)
  check_page(header, info, route)
  format <- image_formats[[header$format]]
  # 8-bit colour as packed integers, where the format's decoder can.
  native <- !is.null(format[["packed"]]) && format[["packed"]](info)
  pixels <- decode_file(header, function() format$decode(file, page, info, route, native))
  finish_pixels(pixels, header, info, route)
}

# Refuses, before decoding, a page that no decoder reads, that would take
# more memory than allowed (`memory = FALSE` leaves that to the caller),
# that is truncated, or whose decoder's package is missing.
check_page <- function(header, info, route, memory = TRUE) {
  if (identical(route, "unsupported")) {
    vasko_abort(sprintf(paste("Cannot read %s: it is a TIFF image of %s, which neither the tiff",
                              "package nor vasko decodes; convert it to an 8- or 16-bit PNG or TIFF first",
                              "(magick may read it: `as_binary(magick::image_read(file))`)."),
                        header$name, tiff_layout(info)), "file")
  }
  if (memory) check_memory(header, info, route)
  if (!is.null(header$least_bytes) && header$bytes < header$least_bytes) {
    vasko_abort(sprintf(paste("Cannot read %s: it declares %s x %s pixels, which take at least %s bytes of",
                              "%s data, but the file has %s bytes: it is truncated or damaged."),
                        header$name, format_count(info$width), format_count(info$height),
                        format_count(header$least_bytes), image_formats[[header$format]]$label,
                        format_count(header$bytes)), "file")
  }
  # vasko's own TIFF reader needs no package.
  format <- image_formats[[header$format]]
  package <- if (identical(route, "own")) NULL else format$package
  if (!is.null(package) && !requireNamespace(package, quietly = TRUE)) {
    vasko_abort(sprintf("Reading %s (a %s file) needs the package %s: install.packages(\"%s\").",
                        header$name, format$label, package, package), "package")
  }
  invisible(route)
}

# A decoded page checked against what its header declares, and turned into
# grey or channels: CMYK to RGB, WhiteIsZero round, packed colour to grey.
finish_pixels <- function(pixels, header, info, route) {
  # libtiff's errors go to whichever handler was set last: once magick has
  # read or written a TIFF in the session, a damaged strip can come back as
  # unfilled memory instead of an error. Integers scaled to 0 to 1 show it.
  if (route == "tiff" && info$format == 1) {
    values <- range(pixels)
    if (anyNA(values) || values[[1]] < 0 || values[[2]] > 1) {
      vasko_abort(sprintf(paste("Cannot read %s: it decodes to values outside 0 to 1 (%s), which its",
                                "%s-bit integer samples cannot hold: the file is damaged."),
                          header$name,
                          paste(format(values[[1]], digits = 4), "to", format(values[[2]], digits = 4)),
                          format_count(info$bits[[1]])), "file")
    }
  }
  size <- c(info$width, info$height)
  decoded <- if (inherits(pixels, "nativeRaster")) attr(pixels, "dim") else dim(pixels)
  if (!identical(as.numeric(decoded[1:2]), as.numeric(rev(size)))) {
    vasko_abort(sprintf("%s declares %s x %s pixels but decodes to %s; the file is damaged.",
                        header$name, format_count(size[[1]]), format_count(size[[2]]),
                        paste(decoded, collapse = " x ")), "file")
  }
  if (isFALSE(header$complete)) {
    warning(file_warning(sprintf(paste("%s does not end with the JPEG end-of-image marker: it is probably",
                                       "truncated, and its missing part reads as grey."), header$name)))
  }
  if (isTRUE(header$cmyk)) pixels <- cmyk_luminance(pixels, header$adobe)
  # WhiteIsZero: 0 is white (an alpha channel stays as it is).
  if (route == "tiff" && info$photometric == 0) {
    if (is.matrix(pixels)) pixels <- 1 - pixels else pixels[, , 1] <- 1 - pixels[, , 1]
  }
  if (inherits(pixels, "nativeRaster")) pixels <- luminance_cpp(pixels)
  pixels
}

# Bytes in the unit that suits them: "3.1 GB", "12 MB", "4 kB".
format_bytes <- function(bytes) {
  units <- c(GB = 1e9, MB = 1e6, kB = 1e3, bytes = 1)
  unit <- units[which(bytes >= units)[1]]
  if (is.na(unit)) unit <- units[4]
  sprintf("%s %s", format(signif(bytes / unit, 2), scientific = FALSE), names(unit))
}

file_warning <- function(message) {
  structure(class = c("vasko_warning_file", "vasko_warning", "warning", "condition"),
            list(message = message, call = NULL))
}

# Which decoder reads a page: the format's only one, or the one its
# `route()` chooses for the page's layout.
decode_route <- function(format, info) {
  route <- image_formats[[format]][["route"]]
  if (is.null(route)) format else route(info)
}

# The peak memory of reading a page, in bytes per pixel, as measured on
# 9-megapixel images (bench/read_memory.R): the doubles a decoder returns
# (8 a channel; 4 a pixel for 8-bit colour, read packed), the grey values
# (8) and the 0/1 result (4). Each format gives its own.
bytes_per_pixel <- function(route, info, cmyk = FALSE) {
  for (format in image_formats) {
    if (route %in% format$routes) return(format$bytes_per_pixel(route, info, cmyk))
  }
  NULL
}

# The bytes per pixel of a decoder that returns `samples` doubles a pixel
# (or 4 bytes a pixel packed), then the grey values and the 0/1 result.
decoded_bytes <- function(info, packed = FALSE) {
  if (packed) return(4 + 8 + 4)
  8 * info$samples + (if (info$samples > 1) 8 else 0) + 4
}

# Refuses a page whose pixels or estimated memory are over the limits,
# before any decoder allocates.
check_memory <- function(header, info, route) {
  pixels <- info$width * info$height
  limit <- getOption("vasko.max_pixels", 2^28)
  estimate <- pixels * bytes_per_pixel(route, info, isTRUE(header$cmyk))
  if (route == "own") {
    # vasko's reader unpacks one strip or tile at a time, in a few copies.
    piece <- info$piece_rows * info$piece_width * (if (info$planar == 2) 1 else info$samples)
    estimate <- estimate + piece * (if (info$bits[[1]] < 8) 40 else 24)
  }
  dims <- sprintf("%s x %s pixels", format_count(info$width), format_count(info$height))
  if (pixels > limit) {
    vasko_abort(sprintf(paste(
      "%s is %s, more than the limit of %s pixels (option `vasko.max_pixels`).",
      "Reading it takes about %s; if you have the memory, raise the limit with",
      "`options(vasko.max_pixels = %s)`."),
      header$name, dims, format_count(limit), format_bytes(estimate),
      sprintf("%se8", format(ceiling(pixels / 1e8), scientific = FALSE))), "size")
  }
  memory <- getOption("vasko.max_memory", 5e9)
  if (estimate > memory) {
    vasko_abort(sprintf(paste(
      "%s is %s with %d channel%s: reading it takes about %s, more than the limit of %s",
      "(option `vasko.max_memory`). If you have the memory, raise the limit with",
      "`options(vasko.max_memory = %s)`."),
      header$name, dims, as.integer(info$samples), if (info$samples == 1) "" else "s",
      format_bytes(estimate), format_bytes(memory),
      sprintf("%se9", format(ceiling(estimate / 1e9), scientific = FALSE))), "size")
  }
  invisible(estimate)
}

# Runs a decoder, turning its errors into errors that name the file and its
# warnings (and libjpeg's notes, which only reach the console) into warnings
# that do.
decode_file <- function(header, decode) {
  notes <- character(0)
  failed <- function(e) {
    message <- trimws(conditionMessage(e))
    if (grepl("cannot allocate|memory", message, ignore.case = TRUE)) {
      vasko_abort(sprintf(paste("Cannot read %s: the machine ran out of memory while decoding it",
                                "(%s).", "Free memory, or lower the image's size first."),
                          header$name, message), "memory")
    }
    vasko_abort(sprintf(paste("Cannot read %s: the %s decoder failed (%s).",
                              "The file is probably truncated or damaged."),
                        header$name, image_formats[[header$format]]$label, message), "file")
  }
  pixels <- withCallingHandlers(
    tryCatch({
      if (header$format == "jpeg") {
        notes <- utils::capture.output(pixels <- decode(), type = "message")
        pixels
      } else {
        decode()
      }
    }, error = failed),
    warning = function(w) {
      message <- trimws(conditionMessage(w))
      # Private tags (ImageJ's, for one) that libtiff does not know are harmless.
      if (!grepl("Unknown field with tag", message, fixed = TRUE)) {
        warning(file_warning(sprintf("While reading %s: %s", header$name, message)))
      }
      invokeRestart("muffleWarning")
    }
  )
  notes <- trimws(unlist(strsplit(paste(notes, collapse = "\n"), "JPEG decompression:", fixed = TRUE)))
  for (note in notes[nzchar(notes)]) {
    warning(file_warning(sprintf("While reading %s: %s; the image may be incomplete.", header$name, note)))
  }
  pixels
}
