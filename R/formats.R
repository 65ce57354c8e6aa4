# The image formats the readers know, one row each:
# * `label`, the format's name in messages;
# * `magic`, the byte signatures a file of the format starts with, by which
#   read_binary() recognises it whatever its name;
# * `extensions`, the file name endings by which process_images() takes a
#   folder's files as images of the format;
# * `package`, the R package whose decoder reads it;
# * `header(source)`, the header reader: the pages with their size,
#   channels and depth, from `source` (the open `connection`, its first 16
#   bytes `start`, the file's `size` in bytes, its `name` for messages, the
#   `file` path and the number of `pages` to walk); NULL for a header cut
#   short;
# * `routes`, the decoders of its pages, and `route(info)`, which of them
#   reads a page (a format with one decoder has none: its route is its
#   name);
# * `packed(info)`, whether 8-bit colour is read as packed integers (a
#   nativeRaster), where the decoder can;
# * `bytes_per_pixel(route, info, cmyk)`, the peak memory of reading a page
#   (see bytes_per_pixel());
# * `decode(file, page, info, route, native)`, the pixels of one page as a
#   matrix or a height x width x channels array (or a nativeRaster).
#
# A new format is a file of its own with its header reader and decoder, and
# one row here.
image_formats <- list(
  png = list(
    label = "PNG",
    magic = list(as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a))),
    extensions = "png",
    package = "png",
    header = function(source) png_header(source$connection, source$start, source$size, source$name),
    routes = "png",
    packed = function(info) png_packed(info),
    bytes_per_pixel = function(route, info, cmyk) decoded_bytes(info, png_packed(info)),
    decode = function(file, page, info, route, native) png::readPNG(file, native = native)
  ),
  jpeg = list(
    label = "JPEG",
    magic = list(as.raw(c(0xff, 0xd8, 0xff))),
    extensions = c("jpg", "jpeg"),
    package = "jpeg",
    header = function(source) jpeg_header(source$connection, source$size, source$name),
    routes = "jpeg",
    packed = function(info) info$samples == 3L,
    bytes_per_pixel = function(route, info, cmyk) {
      if (info$samples == 3L) return(decoded_bytes(info, packed = TRUE))
      # CMYK: four channels, then RGB and grey in steps.
      if (cmyk) return(8 * 4 + 5 * 8)
      decoded_bytes(info)
    },
    decode = function(file, page, info, route, native) jpeg::readJPEG(file, native = native)
  ),
  tiff = list(
    label = "TIFF",
    # Little- and big-endian, classic and BigTIFF.
    magic = list(as.raw(c(0x49, 0x49, 0x2a, 0x00)), as.raw(c(0x4d, 0x4d, 0x00, 0x2a)),
                 as.raw(c(0x49, 0x49, 0x2b, 0x00)), as.raw(c(0x4d, 0x4d, 0x00, 0x2b))),
    extensions = c("tif", "tiff"),
    package = "tiff",
    header = function(source) {
      cached_tiff_header(source$file, source$connection, source$size, source$name, source$pages)
    },
    routes = c("tiff", "rgba", "own"),
    route = function(info) tiff_route(info),
    bytes_per_pixel = function(route, info, cmyk) {
      switch(route,
        rgba = decoded_bytes(info, packed = TRUE),
        # WhiteIsZero is turned round in a copy.
        tiff = decoded_bytes(info) + (if (info$photometric == 0) 8 else 0),
        own = 12 * info$samples + (if (info$samples > 1) 8 else 0) + 6
      )
    },
    decode = function(file, page, info, route, native) {
      switch(route,
        tiff = tiff::readTIFF(file, all = page)[[1]],
        rgba = tiff::readTIFF(file, all = page, native = TRUE)[[1]],
        own = read_tiff_page(file, info)
      )
    }
  )
)

# The format a file's first bytes announce, or NA.
sniff_format <- function(start) {
  begins <- function(bytes) length(start) >= length(bytes) && all(start[seq_along(bytes)] == bytes)
  for (name in names(image_formats)) {
    if (any(vapply(image_formats[[name]]$magic, begins, logical(1)))) return(name)
  }
  NA_character_
}

# The format a file name's extension names, or NA.
format_of_extension <- function(file) {
  extension <- tolower(sub("^.*\\.", "", basename(file)))
  if (!grepl(".", basename(file), fixed = TRUE)) return(NA_character_)
  for (name in names(image_formats)) {
    if (extension %in% image_formats[[name]]$extensions) return(name)
  }
  NA_character_
}

# The extensions of the formats read_binary() reads, for folders.
image_file_pattern <- function() {
  extensions <- unlist(lapply(image_formats, `[[`, "extensions"), use.names = FALSE)
  sprintf("\\.(%s)$", paste(extensions, collapse = "|"))
}

# "PNG, JPEG or TIFF" (`joint = "or"`) or "PNG, JPEG and TIFF".
format_labels <- function(joint = "or") {
  labels <- vapply(image_formats, `[[`, character(1), "label")
  if (length(labels) == 1L) return(labels)
  paste(paste(labels[-length(labels)], collapse = ", "), joint, labels[[length(labels)]])
}
