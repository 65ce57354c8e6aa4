# A literal writer of uncompressed TIFF files, one strip per `rows` rows,
# for layouts the tiff package does not write (1- to 4-bit, 64-bit floats,
# signed integers, separate planes, WhiteIsZero) and for damaged
# directories: `tags` replaces or adds entries (a list of tag = list(type,
# values) or tag = list(type, values, count)).
# `samples` is a height x width x channels array of stored sample values.
write_test_tiff <- function(path, samples, bits = 8, format = 1, planar = 1,
                            photometric = if (dim(samples)[3] >= 3) 2 else 1,
                            rows = dim(samples)[1], endian = "little", tags = list()) {
  if (length(dim(samples)) == 2L) dim(samples) <- c(dim(samples), 1L)
  height <- dim(samples)[1]
  width <- dim(samples)[2]
  channels <- dim(samples)[3]
  pack_rows <- function(values, per_row) {
    # values: sample values in row order, per_row samples per row.
    if (bits >= 8) {
      con <- rawConnection(raw(0), "wb")
      on.exit(close(con))
      if (format == 3) {
        writeBin(as.double(values), con, size = bits / 8, endian = endian)
      } else if (bits == 8) {
        writeBin(as.raw(values %% 256), con)
      } else {
        # Unsigned 32-bit values above R's integers wrap to their bit pattern.
        if (bits == 32) values <- ifelse(values >= 2^31, values - 2^32, values)
        writeBin(as.integer(values), con, size = bits / 8, endian = endian)
      }
      return(rawConnectionValue(con))
    }
    m <- matrix(values, per_row)
    pad <- (8 - (per_row * bits) %% 8) %% 8
    unlist(lapply(seq_len(ncol(m)), function(r) {
      bitv <- unlist(lapply(m[, r], function(v) rev(as.integer(intToBits(v))[seq_len(bits)])))
      bitv <- c(bitv, integer(pad))
      packBits(as.logical(matrix(bitv, 8)[8:1, ]), "raw")
    }))
  }
  plane_values <- function(rows_idx, plane) {
    if (planar == 2) {
      as.vector(t(samples[rows_idx, , plane, drop = TRUE]))
    } else {
      as.vector(aperm(samples[rows_idx, , , drop = FALSE], c(3, 2, 1)))
    }
  }
  per_row <- if (planar == 2) width else width * channels
  starts <- seq(1, height, by = rows)
  strips <- list()
  for (plane in seq_len(if (planar == 2) channels else 1)) {
    for (top in starts) {
      idx <- top:min(height, top + rows - 1)
      strips[[length(strips) + 1L]] <- pack_rows(plane_values(idx, plane), per_row)
    }
  }
  data <- unlist(strips)
  offsets <- 8 + cumsum(c(0, lengths(strips)))[seq_along(strips)]
  entries <- list(
    `256` = list(4, width), `257` = list(4, height), `258` = list(3, rep(bits, channels)),
    `259` = list(3, 1), `262` = list(3, photometric), `273` = list(4, offsets),
    `277` = list(3, channels), `278` = list(4, rows), `279` = list(4, lengths(strips)),
    `284` = list(3, planar), `339` = list(3, rep(format, channels)))
  # The last channel of grey and alpha, or RGBA, is unassociated alpha.
  if (channels %in% c(2, 4)) entries[["338"]] <- list(3, 2)
  for (tag in names(tags)) entries[[tag]] <- tags[[tag]]
  entries <- entries[!vapply(entries, is.null, logical(1))]
  entries <- entries[order(as.numeric(names(entries)))]
  ifd_at <- 8 + length(data) + length(data) %% 2
  extra_at <- ifd_at + 2 + 12 * length(entries) + 4
  int_bytes <- function(v, size) {
    con <- rawConnection(raw(0), "wb")
    on.exit(close(con))
    for (x in v) {
      if (size == 4 && x >= 2^31) x <- x - 2^32
      writeBin(as.integer(x), con, size = size, endian = endian)
    }
    rawConnectionValue(con)
  }
  ifd <- int_bytes(length(entries), 2)
  extra <- raw(0)
  for (tag in names(entries)) {
    e <- entries[[tag]]
    type <- e[[1]]
    size <- c(1, 1, 2, 4, 8)[type]
    values <- int_bytes(e[[2]], size)
    count <- if (length(e) >= 3) e[[3]] else length(e[[2]])
    field <- if (length(values) <= 4) {
      c(values, raw(4 - length(values)))
    } else {
      at <- extra_at + length(extra)
      extra <- c(extra, values)
      int_bytes(at, 4)
    }
    ifd <- c(ifd, int_bytes(as.numeric(tag), 2), int_bytes(type, 2), int_bytes(count, 4), field)
  }
  ifd <- c(ifd, int_bytes(0, 4))
  head <- c(if (endian == "little") as.raw(c(0x49, 0x49, 0x2a, 0)) else as.raw(c(0x4d, 0x4d, 0, 0x2a)),
            int_bytes(ifd_at, 4))
  writeBin(c(head, data, raw(length(data) %% 2), ifd, extra), path)
  invisible(path)
}

# An uncompressed TIFF stack, one strip a page, from a list of matrices of
# stored sample values (grey), `bits` 8, 16 or 32 (`format` 3 for floats).
# `first` adds entries to page 1's directory: tag = list(type, values), with
# text (type 2) as a string and rationals (type 5) as c(numerator,
# denominator, ...).
write_test_stack <- function(path, pages, bits = 8, format = 1, first = list()) {
  bytes <- function(values, size, float = FALSE) {
    con <- rawConnection(raw(0), "wb")
    on.exit(close(con))
    if (float) {
      writeBin(as.double(values), con, size = size, endian = "little")
    } else {
      values <- as.numeric(values)
      if (size == 4) values <- ifelse(values >= 2^31, values - 2^32, values)
      if (size == 1) writeBin(as.raw(values), con) else
        writeBin(as.integer(values), con, size = size, endian = "little")
    }
    rawConnectionValue(con)
  }
  out <- c(charToRaw("II"), bytes(42, 2), bytes(0, 4))
  link_at <- 5L
  for (k in seq_along(pages)) {
    page <- pages[[k]]
    strip <- bytes(t(page), bits / 8, float = format == 3)
    strip_at <- length(out)
    out <- c(out, strip, if (length(strip) %% 2) as.raw(0))
    entries <- list(`256` = list(4, ncol(page)), `257` = list(4, nrow(page)), `258` = list(3, bits),
                    `259` = list(3, 1), `262` = list(3, 1), `273` = list(4, strip_at),
                    `277` = list(3, 1), `278` = list(4, nrow(page)), `279` = list(4, length(strip)),
                    `339` = list(3, format))
    if (k == 1L) for (tag in names(first)) entries[[tag]] <- first[[tag]]
    entries <- entries[order(as.numeric(names(entries)))]
    ifd_at <- length(out)
    out[link_at:(link_at + 3L)] <- bytes(ifd_at, 4)
    extra_at <- ifd_at + 2 + 12 * length(entries) + 4
    ifd <- bytes(length(entries), 2)
    extra <- raw(0)
    for (tag in names(entries)) {
      type <- entries[[tag]][[1]]
      value <- entries[[tag]][[2]]
      data <- switch(as.character(type), `2` = c(charToRaw(value), as.raw(0)), `3` = bytes(value, 2),
                     `4` = bytes(value, 4), `5` = bytes(value, 4))
      count <- switch(as.character(type), `2` = length(data), `5` = length(value) / 2, length(value))
      field <- if (length(data) <= 4) c(data, raw(4 - length(data))) else {
        at <- extra_at + length(extra)
        extra <- c(extra, data, if (length(data) %% 2) as.raw(0))
        bytes(at, 4)
      }
      ifd <- c(ifd, bytes(as.numeric(tag), 2), bytes(type, 2), bytes(count, 4), field)
    }
    link_at <- ifd_at + length(ifd) + 1L
    out <- c(out, ifd, bytes(0, 4), extra)
  }
  writeBin(out, path)
  invisible(path)
}
