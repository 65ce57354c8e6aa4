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
    missing <- sum(is.na(values))
    vasko_abort(sprintf(paste(
      "Cannot read \"%s\": it decodes to %s NA or NaN pixel%s (a floating-point image with",
      "missing values, or a damaged file)."), file, format_count(missing),
      if (missing == 1) "" else "s"), "file")
  }
  values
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
  if (identical(route, "unsupported")) {
    vasko_abort(sprintf(paste("Cannot read %s: it is a TIFF image of %s, which neither the tiff",
                              "package nor vasko decodes; convert it to an 8- or 16-bit PNG or TIFF first",
                              "(magick may read it: `as_binary(magick::image_read(file))`)."),
                        header$name, tiff_layout(info)), "file")
  }
  check_memory(header, info, route)
  if (!is.null(header$least_bytes) && header$bytes < header$least_bytes) {
    vasko_abort(sprintf(paste("Cannot read %s: it declares %s x %s pixels, which take at least %s bytes of",
                              "%s data, but the file has %s bytes: it is truncated or damaged."),
                        header$name, format_count(info$width), format_count(info$height),
                        format_count(header$least_bytes), image_formats[[header$format]]$label,
                        format_count(header$bytes)), "file")
  }
  format <- image_formats[[header$format]]
  # vasko's own TIFF reader needs no package.
  package <- if (identical(route, "own")) NULL else format$package
  if (!is.null(package) && !requireNamespace(package, quietly = TRUE)) {
    vasko_abort(sprintf("Reading %s (a %s file) needs the package %s: install.packages(\"%s\").",
                        header$name, format$label, package, package), "package")
  }
  # 8-bit colour as packed integers, 4 bytes a pixel instead of 8 a channel;
  # their luminance is the same to the last bit (grey with alpha is not).
  native <- (header$format == "png" && info$bits <= 8 && info$colour %in% c(2L, 3L, 6L)) ||
    (header$format == "jpeg" && info$samples == 3L)
  pixels <- decode_file(header, function() format$decode(file, page, info, route, native))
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

# Which decoder reads a page: the png and jpeg packages their formats; for
# TIFF the tiff package's direct mode where it reads the layout exactly
# (8-, 16- and 32-bit integers and 32-bit floats, grey or RGB(A), one
# plane), vasko's own reader for other uncompressed layouts (1- to 4-bit,
# 64-bit floats, signed integers, separate planes), libtiff's RGBA
# interface for the compressed ones up to 16 bits (palettes, CMYK, YCbCr).
decode_route <- function(format, info) {
  if (format != "tiff") return(format)
  bits <- info$bits[[1]]
  if (length(unique(info$bits)) > 1L) return("unsupported")
  colour_ok <- (info$photometric %in% 0:1 && info$samples <= 2) ||
    (info$photometric == 2 && info$samples %in% 3:4)
  direct <- colour_ok && (info$planar == 1 || info$samples == 1) && bits %in% c(8, 16, 32) &&
    (info$format == 1 || (info$format == 3 && bits == 32)) &&
    !(info$photometric == 0 && info$format == 3)
  if (direct) return("tiff")
  own <- colour_ok && info$compression == 1 && info$fill_order == 1 &&
    ((info$format %in% c(1, 4) && bits %in% c(1, 2, 4, 8, 16, 32)) ||
       (info$format == 2 && bits %in% c(8, 16, 32)) || (info$format == 3 && bits %in% c(32, 64)))
  if (own) return("own")
  # What libtiff's RGBA interface converts.
  rgba <- switch(as.character(info$photometric),
    `0` = , `1` = info$samples <= 2, `2` = info$samples %in% 3:4, `3` = info$samples == 1 && bits <= 8,
    `5` = info$samples == 4, `6` = info$samples == 3 && bits == 8, FALSE)
  if (rgba && info$format %in% c(1, 4) && bits <= 16 && !info$tiled) return("rgba")
  # Not magick: once ImageMagick has read a TIFF, libtiff's errors go to its
  # handlers, which abort R when the tiff package meets a damaged file.
  "unsupported"
}

# A TIFF page's layout in words, for messages.
tiff_layout <- function(info) {
  kinds <- c("unsigned integer", "signed integer", "floating-point", "untyped", "complex integer",
             "complex floating-point")
  kind <- if (info$format %in% 1:6) kinds[[info$format]] else
    sprintf("sample format %s", format_count(info$format))
  sprintf("%s %s-bit %s sample%s per pixel (photometric %s, compression %s%s)",
          format_count(info$samples), paste(unique(info$bits), collapse = "/"), kind,
          if (info$samples == 1) "" else "s", format_count(info$photometric),
          format_count(info$compression), if (info$planar == 2) ", separate planes" else "")
}

# The peak memory of reading a page, in bytes per pixel, as measured on
# 9-megapixel images (bench/read_memory.R): the doubles a decoder returns
# (8 a channel; 4 a pixel for 8-bit colour, read packed), the grey values
# (8) and the 0/1 result (4).
bytes_per_pixel <- function(route, info, cmyk = FALSE) {
  s <- info$samples
  grey <- if (s > 1) 8 else 0
  packed <- (route == "png" && info$bits[[1]] <= 8 && isTRUE(info$colour %in% c(2L, 3L, 6L))) ||
    (route == "jpeg" && s == 3)
  if (packed || route == "rgba") return(4 + 8 + 4)
  if (cmyk) return(8 * 4 + 5 * 8)
  switch(route,
    png = , jpeg = 8 * s + grey + 4,
    tiff = 8 * s + grey + 4 + (if (info$photometric == 0) 8 else 0),
    own = 12 * s + grey + 6
  )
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

# The luminance of CMYK as libjpeg hands it over. Files with an Adobe marker
# (Photoshop and most other writers) store the channels inverted, 1 meaning
# no ink. Channel by channel, in the order of operations of luminance_cpp()
# on the RGB array, so that the doubles are the same without the array.
cmyk_luminance <- function(pixels, inverted) {
  ink <- function(k) if (inverted) 1 - pixels[, , k] else pixels[, , k]
  white <- 1 - ink(4L)
  grey <- 0.2126 * ((1 - ink(1L)) * white)
  grey <- grey + 0.7152 * ((1 - ink(2L)) * white)
  grey + 0.0722 * ((1 - ink(3L)) * white)
}

# ---- Uncompressed TIFF ---------------------------------------------------

# An uncompressed page that the tiff package's direct mode misreads (1- to
# 4-bit, 64-bit floats, signed integers, separate planes), read from its
# strips or tiles: integers scaled to 0 to 1 (signed ones to -1 to 1),
# floats as they are, WhiteIsZero turned round so that 1 is white.
read_tiff_page <- function(file, info) {
  connection <- file(file, "rb")
  on.exit(close(connection))
  width <- info$width
  height <- info$height
  bits <- info$bits[[1]]
  per_plane <- if (info$planar == 2) 1 else info$samples
  planes <- if (info$planar == 2) info$samples else 1
  little <- identical(readBin(connection, "raw", 2L), charToRaw("II"))
  endian <- if (little) "little" else "big"
  piece_width <- info$piece_width
  row_bytes <- ceiling(piece_width * per_plane * bits / 8)
  across <- if (info$tiled) ceiling(width / piece_width) else 1
  down <- ceiling(height / info$piece_rows)
  out <- array(0, c(height, width, info$samples))
  decode <- function(bytes, count) {
    if (bits < 8) {
      values <- matrix(as.integer(rawToBits(bytes)), 8)
      values <- values[8:1, , drop = FALSE]  # most significant bit first
      per <- bits
      groups <- matrix(values, per)
      return(colSums(groups * 2^((per - 1):0)))
    }
    if (info$format == 3) return(readBin(bytes, "double", count, size = bits / 8, endian = endian))
    if (bits == 8) {
      values <- as.integer(bytes)
      if (info$format == 2) values <- ifelse(values > 127L, values - 256L, values)
      return(values)
    }
    if (bits == 16) return(readBin(bytes, "integer", count, size = 2, signed = info$format == 2,
                                   endian = endian))
    values <- as.numeric(readBin(bytes, "integer", count, size = 4, endian = endian))
    if (info$format != 2) values[values < 0] <- values[values < 0] + 2^32
    values
  }
  # As the tiff package scales: by the largest value, but 32-bit by 2^32.
  scale <- if (info$format == 2) 2^(bits - 1) - 1 else if (info$format == 3) 1 else
    if (bits == 32) 2^32 else 2^bits - 1
  piece <- 0L
  for (plane in seq_len(planes)) {
    for (tile_row in seq_len(down)) {
      for (tile_col in seq_len(across)) {
        piece <- piece + 1L
        top <- (tile_row - 1) * info$piece_rows
        rows <- if (info$tiled) info$piece_rows else min(info$piece_rows, height - top)
        seek(connection, info$offsets[[piece]])
        bytes <- readBin(connection, "raw", row_bytes * rows)
        values <- decode(bytes, row_bytes * rows * 8 / bits)
        # Rows are padded to whole bytes; each row holds piece_width pixels.
        per_row <- row_bytes * 8 / bits
        values <- matrix(values[seq_len(per_row * rows)], per_row)
        values <- values[seq_len(piece_width * per_plane), , drop = FALSE]
        left <- (tile_col - 1) * piece_width
        keep_rows <- seq_len(min(rows, height - top))
        keep_cols <- seq_len(min(piece_width, width - left))
        for (s in seq_len(per_plane)) {
          channel <- if (info$planar == 2) plane else s
          block <- t(values[seq(s, by = per_plane, length.out = piece_width), , drop = FALSE]) / scale
          # WhiteIsZero: 0 is white (an alpha channel stays as it is).
          if (info$photometric == 0 && channel == 1) block <- 1 - block
          out[top + keep_rows, left + keep_cols, channel] <- block[keep_rows, keep_cols]
        }
      }
    }
  }
  if (info$samples == 1) dim(out) <- c(height, width)
  out
}
