# Builds inst/extdata/blobs-3d.tif: a binary volume of 64 x 64 x 48 voxels,
# scikit-image's binary_blobs() in 3-D (seed 7) cut to 48 slices, written as
# a Deflate-compressed 8-bit TIFF stack (0 and 255) with the description
# ImageJ writes, for voxels of 0.5 x 0.5 x 1.5 micron.
# Run from the package root: Rscript data-raw/blobs_3d.R (needs python3 with
# scikit-image; Debian's python3-skimage is /usr/bin/python3).
raw_file <- tempfile(fileext = ".u8")
script <- sprintf(paste(
  "import numpy as np, skimage.data",
  "v = skimage.data.binary_blobs(64, 0.15, n_dim=3, volume_fraction=0.3, seed=7)[:48]",
  "open('%s', 'wb').write((v.astype(np.uint8) * 255).tobytes())", sep = "\n"), raw_file)
status <- system2("/usr/bin/python3", c("-c", shQuote(script)))
stopifnot(status == 0)
# NumPy's order is slice, row, column, the last fastest.
voxels <- array(as.integer(readBin(raw_file, "raw", 64 * 64 * 48)), c(64, 64, 48))
voxels <- aperm(voxels, c(2, 1, 3))

# A little-endian TIFF stack, one Deflate strip a page; `tags` of page 1
# only are added to its directory.
write_stack <- function(path, pages, first_tags) {
  bytes <- function(values, size) {
    con <- rawConnection(raw(0), "wb")
    on.exit(close(con))
    for (v in values) writeBin(as.integer(v), con, size = size, endian = "little")
    rawConnectionValue(con)
  }
  out <- c(charToRaw("II"), bytes(42, 2), bytes(0, 4))
  link_at <- 5L  # where the offset of the next directory goes (1-based)
  for (k in seq_along(pages)) {
    page <- pages[[k]]
    strip <- memCompress(as.raw(t(page)), "gzip")  # a zlib stream, row by row
    strip_at <- length(out)
    out <- c(out, strip, if (length(strip) %% 2) as.raw(0))
    entries <- list(`256` = list(3, ncol(page)), `257` = list(3, nrow(page)), `258` = list(3, 8),
                    `259` = list(3, 8), `262` = list(3, 1), `273` = list(4, strip_at),
                    `277` = list(3, 1), `278` = list(3, nrow(page)), `279` = list(4, length(strip)))
    if (k == 1L) entries <- c(entries, first_tags)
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
}

description <- paste0("ImageJ=1.11a\nimages=48\nslices=48\nunit=micron\nspacing=1.5\nloop=false\n")
tags <- list(`270` = list(2, description), `282` = list(5, c(2, 1)), `283` = list(5, c(2, 1)),
             `296` = list(3, 1))
pages <- lapply(seq_len(dim(voxels)[3]), function(k) voxels[, , k])
write_stack("inst/extdata/blobs-3d.tif", pages, tags)
