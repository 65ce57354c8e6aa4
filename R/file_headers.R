# The headers of PNG, JPEG and TIFF files, read and checked before any
# decoder sees the file: the format from the first bytes, the size, channels
# and depth of each page (for the memory estimate), and anything a decoder
# would crash on or misread, refused with an error that names the file.

# The format, and what each page declares, from the file's first bytes
# without decoding the pixels. `pages` limits how many TIFF directories are
# walked (count_pages() walks them all).
image_header <- function(file, pages = Inf) {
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
    named <- format_of_extension(file)
    looks <- if (!is.na(named)) {
      sprintf("its extension says %s but it does not start like one: damaged, or another kind of file",
              image_formats[[named]]$label)
    } else {
      sprintf("it is not a %s file", format_labels("or"))
    }
    vasko_abort(sprintf("Cannot read %s: %s (it starts with %s).", name, looks,
                        paste(as.character(start[seq_len(min(8L, length(start)))]), collapse = " ")), "file")
  }
  header <- image_formats[[format]]$header(list(connection = connection, start = start, size = size,
                                                name = name, file = file, pages = pages))
  if (is.null(header)) {
    vasko_abort(sprintf("Cannot read %s: its %s header is cut short or damaged (the file is %s bytes).",
                        name, image_formats[[format]]$label, format_count(size)), "file")
  }
  c(list(format = format, name = name, file = file, bytes = size), header)
}

# Whole numbers, however large, with thousands separators and never in
# scientific notation: "100,000".
format_count <- function(x) {
  format(x, big.mark = ",", scientific = FALSE, trim = TRUE)
}

big_endian <- function(bytes) sum(as.numeric(bytes) * 256^rev(seq_along(bytes) - 1))

# A page as the readers describe it: width and height, samples per pixel
# and bits per sample.
page_info <- function(width, height, samples, bits, ...) {
  list(width = width, height = height, samples = samples, bits = bits, ...)
}

# PNG: the IHDR chunk comes first: width and height as 4-byte big-endian,
# then bit depth and colour type.
png_header <- function(connection, start, size, name) {
  if (size < 33 || length(start) < 16L || !identical(start[13:16], charToRaw("IHDR"))) return(NULL)
  fields <- readBin(connection, "raw", 13L)
  if (length(fields) < 13L) return(NULL)
  width <- big_endian(fields[1:4])
  height <- big_endian(fields[5:8])
  if (width == 0 || height == 0) return(NULL)
  depth <- as.integer(fields[[9]])
  colour <- as.integer(fields[[10]])
  # The png package gives palettes as RGB or RGBA, low depths as 8 bits.
  samples <- c(`0` = 1L, `2` = 3L, `3` = 4L, `4` = 2L, `6` = 4L)[as.character(colour)]
  allowed <- list(`0` = c(1, 2, 4, 8, 16), `2` = c(8, 16), `3` = c(1, 2, 4, 8), `4` = c(8, 16),
                  `6` = c(8, 16))[[as.character(colour)]]
  if (is.na(samples) || !depth %in% allowed) {
    vasko_abort(sprintf(paste("Cannot read %s: its PNG header declares colour type %d with %d bits",
                              "per sample, which PNG does not have; the file is damaged."),
                        name, colour, depth), "file")
  }
  if (width > 2^31 - 1 || height > 2^31 - 1) {
    vasko_abort(sprintf(paste("Cannot read %s: its PNG header declares %s x %s pixels, more than PNG",
                              "allows; the file is damaged."),
                        name, format_count(width), format_count(height)), "file")
  }
  # Deflate packs at most 1032 bytes into one (runs of 258 bytes in a
  # code of 2 bits), so the rows with their filter bytes need at least this.
  stored <- c(`0` = 1, `2` = 3, `3` = 1, `4` = 2, `6` = 4)[[as.character(colour)]]
  least <- ceiling(height * (1 + ceiling(width * stored * depth / 8)) / 1032)
  list(pages = list(page_info(width, height, unname(samples), depth, colour = colour)), least_bytes = least)
}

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

# ---- TIFF ----------------------------------------------------------------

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
      if (!tag %in% tiff_structure_tags) next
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
            fill_order = one("FillOrder", 1), predictor = one("Predictor", 1))
}
