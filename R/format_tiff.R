# TIFF files: the header, the choice of decoder, and vasko's own reader of
# the uncompressed layouts that the tiff package misreads.

# The bytes of one value of each TIFF field type (1 to 18; 0 where the
# type does not exist).
tiff_type_sizes <- c(1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8)

# The tags of the image's structure: the readers use them and libtiff
# refuses the directory when one cannot be read. Each holds integers
# (BYTE, SHORT, LONG, and LONG8 in BigTIFF).
tiff_structure_tags <- c(
  NewSubfileType = 254, ImageWidth = 256, ImageLength = 257, BitsPerSample = 258,
  Compression = 259, PhotometricInterpretation = 262, FillOrder = 266, StripOffsets = 273,
  Orientation = 274, SamplesPerPixel = 277, RowsPerStrip = 278, StripByteCounts = 279,
  PlanarConfiguration = 284, ResolutionUnit = 296, Predictor = 317, ColorMap = 320,
  TileWidth = 322, TileLength = 323, TileOffsets = 324, TileByteCounts = 325,
  ExtraSamples = 338, SampleFormat = 339)

# Tags that hold one value; libtiff refuses any other count.
tiff_single_tags <- c(254, 256, 257, 259, 262, 266, 274, 277, 278, 284, 296, 317, 322, 323)

# Compression schemes libtiff decodes in the usual builds: none, CCITT
# (2, 3, 4), LZW, old and new JPEG, Deflate, PackBits, LZMA, Zstandard, WebP.
tiff_compressions <- c(1, 2, 3, 4, 5, 6, 7, 8, 32773, 32946, 34925, 50000, 50001)

# The directories of the last TIFF files read, by path, size and time of
# change: reading the pages of a stack one by one walks them once.
tiff_cache <- new.env(parent = emptyenv())

cached_tiff_header <- function(file, connection, size, name, pages) {
  info <- file.info(file, extra_cols = FALSE)
  key <- paste(normalizePath(file), size, as.numeric(info$mtime))
  if (!is.finite(pages) && identical(tiff_cache$key, key)) return(tiff_cache$header)
  header <- tiff_header(connection, size, name, pages)
  if (!is.finite(pages)) {
    tiff_cache$key <- key
    tiff_cache$header <- header
  }
  header
}

# Walks the image file directories (IFDs) of a TIFF or BigTIFF file and
# checks each one before libtiff sees it: entries, types and counts, the
# sizes, samples and depths, and every strip or tile inside the file.
tiff_header <- function(connection, size, name, pages = Inf) {
  bad <- function(what, page = NULL) {
    where <- if (is.null(page)) "" else sprintf(" (page %d)", page)
    vasko_abort(sprintf("Cannot read %s: its TIFF directory%s is damaged: %s.", name, where, what), "file")
  }
  seek(connection, 0)
  head <- readBin(connection, "raw", 16L)
  little <- head[[1]] == as.raw(0x49)
  unsigned <- function(bytes, width) {
    # Unsigned integers of `width` bytes, in the file's byte order.
    if (length(bytes) == 0L) return(numeric(0))
    m <- matrix(as.numeric(bytes), nrow = width)
    weights <- 256^(if (little) seq_len(width) - 1 else rev(seq_len(width) - 1))
    colSums(m * weights)
  }
  bigtiff <- head[[3]] == as.raw(if (little) 0x2b else 0x00) && head[[4]] == as.raw(if (little) 0x00 else 0x2b)
  if (bigtiff) {
    if (length(head) < 16L || unsigned(head[5:6], 2) != 8 || unsigned(head[7:8], 2) != 0) return(NULL)
    offset <- unsigned(head[9:16], 8)
    count_width <- 8L
    entry_width <- 20L
  } else {
    if (length(head) < 8L) return(NULL)
    offset <- unsigned(head[5:8], 4)
    count_width <- 2L
    entry_width <- 12L
  }
  link_width <- if (bigtiff) 8L else 4L
  result <- list()
  seen <- numeric(0)
  while (offset != 0 && length(result) < pages) {
    page <- length(result) + 1L
    if (offset < (if (bigtiff) 16 else 8) || offset + count_width > size) {
      if (page == 1L) {
        bad(sprintf("the first directory's offset %s lies outside the file", format_count(offset)))
      }
      bad(sprintf("the offset of page %d's directory (%s) lies outside the file", page, format_count(offset)))
    }
    if (offset %in% seen) bad(sprintf("its directories loop back to page %d", match(offset, seen)))
    seen <- c(seen, offset)
    seek(connection, offset)
    entries <- unsigned(readBin(connection, "raw", count_width), count_width)
    if (entries == 0) bad("a directory has no entries", page)
    block <- entries * entry_width + link_width
    if (offset + count_width + block > size) {
      bad(sprintf("a directory of %s entries runs past the end of the file", format_count(entries)), page)
    }
    bytes <- matrix(readBin(connection, "raw", entries * entry_width), nrow = entry_width)
    link <- unsigned(readBin(connection, "raw", link_width), link_width)
    field_width <- if (bigtiff) 8L else 4L
    tags <- unsigned(bytes[1:2, , drop = FALSE], 2)
    types <- unsigned(bytes[3:4, , drop = FALSE], 2)
    counts <- unsigned(bytes[5:(4 + field_width), , drop = FALSE], field_width)
    field_rows <- (5L + field_width):(4L + 2L * field_width)
    fields <- list()
    for (k in seq_len(entries)) {
      tag <- tags[[k]]
      # Text and resolutions that libtiff cannot read it skips with a
      # warning; the image's structure it must read.
      if (!tag %in% tiff_structure_tags) {
        if (tag %in% tiff_note_tags) {
          note <- tiff_note(connection, tags[[k]], types[[k]], counts[[k]], bytes[field_rows, k], size,
                            unsigned)
          if (!is.null(note)) fields[[names(tiff_note_tags)[match(tag, tiff_note_tags)]]] <- note
        }
        next
      }
      tag_name <- names(tiff_structure_tags)[match(tag, tiff_structure_tags)]
      type <- types[[k]]
      if (type < 1 || type > 18 || tiff_type_sizes[[type]] == 0 || !type %in% c(1, 3, 4, if (bigtiff) 16)) {
        bad(sprintf("the %s entry has type %s, not one a %s can have", tag_name, format_count(type),
                    tag_name), page)
      }
      count <- counts[[k]]
      if (count == 0) bad(sprintf("the %s entry holds no values (count 0)", tag_name), page)
      if (tag %in% tiff_single_tags && count != 1) {
        bad(sprintf("the %s entry holds %s values, not 1", tag_name, format_count(count)), page)
      }
      nbytes <- count * tiff_type_sizes[[type]]
      field <- bytes[field_rows, k]
      if (nbytes > field_width) {
        at <- unsigned(field, field_width)
        if (at + nbytes > size) {
          bad(sprintf("the %s values (%s bytes at offset %s) lie beyond the end of the file",
                      tag_name, format_count(nbytes), format_count(at)), page)
        }
        seek(connection, at)
        raw_values <- readBin(connection, "raw", nbytes)
      } else {
        raw_values <- field[seq_len(nbytes)]
      }
      fields[[tag_name]] <- unsigned(raw_values, tiff_type_sizes[[type]])
    }
    result[[page]] <- tiff_page(fields, size, page, bad, name)
    offset <- link
  }
  if (length(result) == 0L) bad("it has no image directory")
  list(pages = result)
}

# One directory's fields checked as an image: what it declares, and whether
# its strips or tiles lie inside the file and can hold it.
tiff_page <- function(fields, size, page, bad, name) {
  one <- function(tag, default = NULL) {
    value <- fields[[tag]]
    if (is.null(value)) {
      if (is.null(default)) bad(sprintf("it has no %s entry", tag), page)
      return(default)
    }
    value[[1]]
  }
  width <- one("ImageWidth")
  height <- one("ImageLength")
  dims <- sprintf("%s x %s pixels", format_count(width), format_count(height))
  if (width == 0 || height == 0) bad(sprintf("it declares %s", dims), page)
  if (width > 2^31 - 1 || height > 2^31 - 1) bad(sprintf("it declares %s, more than a matrix can hold", dims), page)
  samples <- one("SamplesPerPixel", 1)
  if (samples == 0 || samples > 64) {
    bad(sprintf("it declares %s samples per pixel", format_count(samples)), page)
  }
  bits <- fields[["BitsPerSample"]]
  if (is.null(bits)) bits <- 1
  if (length(bits) != 1L && length(bits) < samples) {
    bad(sprintf("it declares %d samples per pixel but bits for %d", samples, length(bits)), page)
  }
  bits <- bits[seq_len(min(length(bits), samples))]
  if (any(bits == 0 | bits > 64)) bad(sprintf("it declares %s bits per sample", format_count(max(bits))), page)
  compression <- one("Compression", 1)
  if (!compression %in% tiff_compressions) {
    vasko_abort(sprintf(paste("Cannot read %s: its page %d uses TIFF compression scheme %s, which",
                              "libtiff does not decode here; convert it to an uncompressed or LZW",
                              "TIFF, or PNG."),
                        name, page, format_count(compression)), "file")
  }
  photometric <- one("PhotometricInterpretation", if (samples >= 3) 2 else 1)
  planar <- one("PlanarConfiguration", 1)
  if (!planar %in% 1:2) bad(sprintf("its PlanarConfiguration is %s, not 1 or 2", format_count(planar)), page)
  format <- fields[["SampleFormat"]]
  format <- if (is.null(format)) 1 else format[[1]]
  if (!format %in% 1:6) bad(sprintf("its SampleFormat is %s, not 1 to 6", format_count(format)), page)
  tiled <- !is.null(fields[["TileWidth"]]) || !is.null(fields[["TileOffsets"]])
  planes <- if (planar == 2) samples else 1
  if (tiled) {
    tile_width <- one("TileWidth")
    tile_height <- one("TileLength")
    if (tile_width == 0 || tile_height == 0 || tile_width %% 16 != 0 || tile_height %% 16 != 0) {
      bad(sprintf("its tiles are %s x %s pixels (a multiple of 16 is needed)",
                  format_count(tile_width), format_count(tile_height)), page)
    }
    offsets <- fields[["TileOffsets"]]
    counts <- fields[["TileByteCounts"]]
    pieces <- planes * ceiling(width / tile_width) * ceiling(height / tile_height)
    piece_rows <- tile_height
    piece_width <- tile_width
    what <- "tile"
  } else {
    rows <- min(one("RowsPerStrip", height), height)
    if (rows == 0) bad("its RowsPerStrip is 0", page)
    offsets <- fields[["StripOffsets"]]
    counts <- fields[["StripByteCounts"]]
    pieces <- planes * ceiling(height / rows)
    piece_rows <- rows
    piece_width <- width
    what <- "strip"
  }
  if (is.null(offsets)) bad(sprintf("it has no %s offsets", what), page)
  if (is.null(counts)) bad(sprintf("it has no %s byte counts", what), page)
  if (length(offsets) < pieces || length(counts) < pieces) {
    bad(sprintf("it needs %s %ss but lists %s offsets and %s byte counts", format_count(pieces), what,
                format_count(length(offsets)), format_count(length(counts))), page)
  }
  offsets <- offsets[seq_len(pieces)]
  counts <- counts[seq_len(pieces)]
  beyond <- which(offsets + counts > size)
  if (length(beyond) > 0L) {
    first <- beyond[[1]]
    bad(sprintf(paste("%s %s of %s (%s bytes at offset %s) lies beyond the end of the file",
                      "(%s bytes): the file is truncated"), what, format_count(first), format_count(pieces),
                format_count(counts[[first]]), format_count(offsets[[first]]), format_count(size)), page)
  }
  if (compression == 1) {
    # Uncompressed: each piece holds its rows whole (the last strip may be
    # shorter).
    per_row <- ceiling(piece_width * (if (planar == 2) 1 else samples) * bits[[1]] / 8)
    needed <- rep(per_row * piece_rows, pieces)
    if (!tiled) {
      last <- height - (ceiling(height / piece_rows) - 1) * piece_rows
      strips <- ceiling(height / piece_rows)
      needed[seq(strips, pieces, by = strips)] <- per_row * last
    }
    short <- which(counts < needed)
    if (length(short) > 0L) {
      bad(sprintf("%s %s holds %s bytes, not the %s bytes of its pixels", what, format_count(short[[1]]),
                  format_count(counts[[short[[1]]]]), format_count(needed[[short[[1]]]])), page)
    }
  }
  if (photometric == 3) {
    colours <- fields[["ColorMap"]]
    if (is.null(colours) || length(colours) != 3 * 2^bits[[1]]) {
      bad("its colour map is missing or of the wrong size", page)
    }
  }
  # Values libtiff refuses while reading the directory.
  ranges <- list(Orientation = 1:8, FillOrder = 1:2, ResolutionUnit = 1:3, Predictor = 1:3)
  for (tag in names(ranges)) {
    value <- fields[[tag]]
    if (!is.null(value) && !value[[1]] %in% ranges[[tag]]) {
      bad(sprintf("its %s is %s", tag, format_count(value[[1]])), page)
    }
  }
  extra <- fields[["ExtraSamples"]]
  if (!is.null(extra) && (length(extra) > samples || any(extra > 2))) {
    bad("its ExtraSamples entry is damaged", page)
  }
  if (length(unique(bits)) > 1L) {
    vasko_abort(sprintf(paste("Cannot read %s: its page %d has samples of different depths (%s bits),",
                              "which libtiff does not read."), name, page, paste(bits, collapse = "/")), "file")
  }
  page_info(width, height, samples, bits, format = format, compression = compression,
            photometric = photometric, planar = planar, tiled = tiled, offsets = offsets, counts = counts,
            piece_rows = piece_rows, piece_width = piece_width,
            fill_order = one("FillOrder", 1), predictor = one("Predictor", 1),
            description = fields[["ImageDescription"]], x_resolution = fields[["XResolution"]],
            y_resolution = fields[["YResolution"]], resolution_unit = one("ResolutionUnit", 2))
}

# The tags that say what the pixels measure, read where they can be and
# otherwise left out (as libtiff skips them): the description (where ImageJ
# keeps the slice spacing and unit) and the pixels per unit.
tiff_note_tags <- c(ImageDescription = 270, XResolution = 282, YResolution = 283)

tiff_note <- function(connection, tag, type, count, field, size, unsigned) {
  text <- tag == 270
  if (type != (if (text) 2 else 5) || count == 0 || count > 2^20 || !text && count != 1) return(NULL)
  nbytes <- count * (if (text) 1 else 8)
  width <- length(field)
  if (nbytes > width) {
    at <- unsigned(field, width)
    if (at + nbytes > size) return(NULL)
    seek(connection, at)
    values <- readBin(connection, "raw", nbytes)
  } else {
    values <- field[seq_len(nbytes)]
  }
  if (!text) {
    parts <- unsigned(values, 4)
    return(if (parts[[2]] > 0 && parts[[1]] > 0) parts[[1]] / parts[[2]] else NULL)
  }
  end <- match(as.raw(0), values, nomatch = length(values) + 1L) - 1L
  words <- rawToChar(values[seq_len(end)])
  if (!validUTF8(words)) words <- iconv(words, "latin1", "UTF-8")
  words
}

# Which decoder reads a TIFF page: the tiff package's direct mode where it
# reads the layout exactly (8-, 16- and 32-bit integers and 32-bit floats,
# grey or RGB(A), one plane), vasko's own reader for other uncompressed layouts (1- to 4-bit,
# 64-bit floats, signed integers, separate planes), libtiff's RGBA
# interface for the compressed ones up to 16 bits (palettes, CMYK, YCbCr).
tiff_route <- function(info) {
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
