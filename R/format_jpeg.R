# JPEG files: the header and CMYK; the jpeg package decodes them.

# JPEG: walk the marker segments to the first start-of-frame, which holds
# the precision, the height, the width and the components; an Adobe APP14
# segment before it says how CMYK is stored.
jpeg_header <- function(connection, size, name) {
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
      precision <- as.integer(fields[[1]])
      height <- big_endian(fields[2:3])
      width <- big_endian(fields[4:5])
      components <- as.integer(fields[[6]])
      if (width == 0 || height == 0 || components == 0) return(NULL)
      sampling <- readBin(connection, "raw", 3L * components)
      if (length(sampling) < 3L * components) return(NULL)
      sampling <- as.integer(sampling[seq(2L, by = 3L, length.out = components)])
      horizontal <- sampling %/% 16L
      vertical <- sampling %% 16L
      if (any(horizontal < 1L | horizontal > 4L | vertical < 1L | vertical > 4L)) return(NULL)
      if (!components %in% c(1L, 3L, 4L)) {
        vasko_abort(sprintf(paste("Cannot read %s: it is a JPEG of %d colour components; grey (1),",
                                  "colour (3) and CMYK (4) are supported."),
                            name, components), "file")
      }
      if (precision != 8L || code %in% c(0xc3, 0xc7, 0xcb, 0xcf)) {
        vasko_abort(sprintf(paste("Cannot read %s: it is a %s JPEG, which the jpeg package does not decode",
                                  "(it reads 8-bit JPEGs); convert it to PNG or TIFF first."),
                            name, if (code %in% c(0xc3, 0xc7, 0xcb, 0xcf)) "lossless" else
                              paste0(precision, "-bit")), "file")
      }
      # Every 8 x 8 block of every component takes at least one bit of
      # Huffman-coded data, so a file smaller than that is cut short or
      # damaged; libjpeg would fill the rest with grey and only print a
      # note. Arithmetic coding (SOF9 to SOF11) can go below that.
      blocks <- sum(ceiling(ceiling(width * horizontal / max(horizontal)) / 8) *
                      ceiling(ceiling(height * vertical / max(vertical)) / 8))
      least <- if (code < 0xc9) ceiling(blocks / 8) else 0
      # libjpeg fills a truncated scan with grey and only prints a note.
      seek(connection, size - 2)
      complete <- identical(readBin(connection, "raw", 2L), as.raw(c(0xff, 0xd9)))
      return(list(pages = list(page_info(width, height, components, 8L)), cmyk = components == 4L,
                  adobe = adobe, complete = complete, least_bytes = least))
    }
    if (code == 0xee && segment >= 5) {
      adobe <- identical(readBin(connection, "raw", 5L), charToRaw("Adobe"))
      segment <- segment - 5
    }
    if (seek(connection) + segment >= size) return(NULL)
    seek(connection, seek(connection) + segment)
  }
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
