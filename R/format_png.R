# PNG files: the header; the png package decodes them.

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

# 8-bit colour is read as packed integers, 4 bytes a pixel instead of 8 a
# channel; their luminance is the same to the last bit (grey with alpha is
# not).
png_packed <- function(info) info$bits[[1]] <= 8 && isTRUE(info$colour %in% c(2L, 3L, 6L))
