# The headers of image files, read and checked before any decoder sees the
# file: the format from the first bytes, the size, channels and depth of
# each page (for the memory estimate), and anything a decoder would crash on
# or misread, refused with an error that names the file. Each format's own
# header reader is in its file (R/format_png.R, R/format_jpeg.R,
# R/format_tiff.R), listed in the table of R/formats.R.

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

# "1 NA pixel", "3 NA pixels": the missing values of `values`, counted.
count_missing <- function(values, noun) {
  missing <- sum(is.na(values))
  sprintf("%s %s%s", format_count(missing), noun, if (missing == 1) "" else "s")
}

big_endian <- function(bytes) sum(as.numeric(bytes) * 256^rev(seq_along(bytes) - 1))

# A page as the readers describe it: width and height, samples per pixel
# and bits per sample.
page_info <- function(width, height, samples, bits, ...) {
  list(width = width, height = height, samples = samples, bits = bits, ...)
}
