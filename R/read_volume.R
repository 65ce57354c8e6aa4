#' Read a volume: a TIFF stack, a folder of slices or a NIfTI file
#'
#' `read_volume()` reads a 3-D image into a binary volume, marked as one
#' (see [as_volume()]) and carrying the size of its voxels, with the same
#' thresholds and `invert` as [read_binary()]. It reads
#' * a multi-page TIFF file, a stack from a microscope: each page is a
#'   slice (8-, 16- and 32-bit integer and 32-bit float pages, grey or
#'   colour, any layout [read_binary()] reads);
#' * a folder of numbered slices, one image a file (PNG, JPEG or TIFF), in
#'   natural order: `slice2.png` comes before `slice10.png`. Files of other
#'   kinds and names starting with a dot are left out;
#' * a NIfTI file (`.nii` or `.nii.gz`), as medical scanners write them,
#'   through the package RNifti;
#' * a single PNG, JPEG or one-page TIFF file, as a volume of one slice.
#'
#' With `threshold = NULL` it returns the grey values instead, a double
#' volume (0 to 1 for integer TIFF, PNG and JPEG files; floats and NIfTI
#' values as they are), for thresholds of your own: threshold it with e.g.
#' `as_volume(grey > 0.3)`.
#'
#' @section Layout:
#' Row `r`, column `c` of slice `k` of the result is row `r`, column `c` of
#' page (or file) `k`, row 1 at the top, as [read_binary()] reads each one.
#' A NIfTI file's voxel (i, j, k) is element `[i, j, k]`, as RNifti gives
#' it: the file's orientation is not changed.
#'
#' @section Thresholds:
#' A number, or `"otsu"`, is one threshold for the whole volume: Otsu's is
#' chosen from the grey values of all slices together, as
#' [as_binary()] chooses it for an image. The local thresholds `"sauvola"`
#' and `"mean"` are computed in each slice on its own, with the window of
#' [threshold_local()] in the plane of the slice. The attribute
#' `"threshold"` holds the cut Otsu's method chose or the local method's
#' name, and a threshold that leaves a volume with contrast all background
#' or all foreground gives one warning of class `"vasko_warning_threshold"`.
#' The grey values of a TIFF, PNG or JPEG file are those of
#' [read_grey()]; NIfTI values are not scaled (a CT scan's Hounsfield
#' units stay as they are), so that its masks of 0 and 1 read with the
#' default threshold of 0.5.
#'
#' @section Voxel size:
#' The spacing of the voxels, c(row, col, slice), is taken from the file
#' where it records one, and kept as the attribute `"spacing"`:
#' * TIFF: the rows and columns from YResolution and XResolution (pixels
#'   per unit), the slices from the `spacing=` that ImageJ and Fiji write
#'   in the description of their stacks (1 if they wrote none, as ImageJ
#'   takes it). A TIFF file that records the pixel size but is not
#'   ImageJ's gives no slice spacing: the slices are taken as far apart as
#'   the columns (cubic voxels).
#' * A folder: the first slice's, if it is a TIFF file that records it.
#' * NIfTI: the voxel size of the header (`pixdim`).
#' * Otherwise 1: every voxel a cube of side 1.
#'
#' The unit, where the file names one, is kept as the attribute `"unit"`:
#' ImageJ's `unit=` (`"micron"`, as ImageJ names micrometres, for any of
#' its spellings), the NIfTI units (`"m"`, `"mm"`, `"micron"`), or the
#' TIFF ResolutionUnit (`"inch"` or `"cm"`). Some programs write 72 pixels
#' per inch into every TIFF file whatever it shows; check the spacing of a
#' stack (it is printed with the volume) and give `spacing` where it is
#' not the voxel size. A `spacing` given replaces the file's, and the
#' result then has no `"unit"`.
#'
#' @section Memory and errors:
#' The headers of every page or file are read and checked before any is
#' decoded: pages of other sizes, damaged pages and files of layouts that
#' cannot be read are refused with an error of class `"vasko_error_file"`
#' that names the file (and the page), as are an empty folder, a folder of
#' slices of different sizes (naming the odd file) and ImageJ hyperstacks
#' of several channels or time points. The size limits of [read_binary()]
#' count the whole volume: more voxels than the option `vasko.max_pixels`
#' (2^28 by default, e.g. 640 x 640 x 655), or an estimated peak memory
#' above `vasko.max_memory` (5e9 bytes), is refused with an error of
#' class `"vasko_error_size"` before decoding. The estimate is the result
#' (4 bytes a voxel, 1 with `type = "raw"`, 8 for grey values), plus 8
#' bytes a voxel with `"otsu"` (the grey values of the whole volume, from
#' which the cut is chosen), plus the decoding of a few pages at a time.
#' The other thresholds are applied slice by slice as the pages are
#' decoded, so that a raw volume of 10^9 voxels takes little more than
#' 1 GB.
#'
#' @inheritParams read_binary
#' @param path A multi-page TIFF file, a folder of image files (the slices),
#'   a NIfTI file (`.nii` or `.nii.gz`), or a single PNG, JPEG or TIFF file.
#' @param threshold As in [read_binary()]: a number, `"otsu"`, `"sauvola"`
#'   or `"mean"`; or `NULL` for the grey values. See "Thresholds".
#' @param ... The settings of a local threshold (`window`, `k`, `r`,
#'   `offset`), as in [read_binary()].
#' @param spacing The voxel size, c(row, col, slice) or one number, to use
#'   instead of the one the file records. `NULL` (the default) takes the
#'   file's.
#' @param type How the binary volume is stored: `"integer"` (0 and 1, 4
#'   bytes a voxel) or `"raw"` (1 byte a voxel, for large volumes; every
#'   function that takes volumes reads it as it is).
#' @return A volume (class `"vasko_volume"`, see [as_volume()]): rows x
#'   columns x slices of 0 and 1 (integer, or raw with `type = "raw"`), or
#'   of grey values (double) with `threshold = NULL`, with the attributes
#'   `"spacing"` (three numbers), `"unit"` where the file names one, and
#'   `"threshold"` where the threshold was chosen from the volume.
#' @seealso [as_volume()] for volumes made in R, [read_binary()] for one
#'   image, [count_pages()] for the pages of a TIFF file.
#' @export
#' @examples
#' blobs <- system.file("extdata", "blobs-3d.tif", package = "vasko")
#' count_pages(blobs)
#' if (requireNamespace("tiff", quietly = TRUE)) {
#'   volume <- read_volume(blobs)
#'   print(volume)
#'   print(attr(volume, "unit"))
#'   print(image_spacing(volume))
#' }
#'
#' # A folder of numbered slices, and the grey values.
#' if (requireNamespace("tiff", quietly = TRUE) && requireNamespace("png", quietly = TRUE)) {
#'   folder <- file.path(tempdir(), "slices")
#'   dir.create(folder)
#'   for (k in 1:12) {
#'     png::writePNG(volume[, , k] * 0.8, file.path(folder, sprintf("slice%d.png", k)))
#'   }
#'   again <- read_volume(folder)
#'   print(all(again == volume[, , 1:12]))
#'   print(range(read_volume(folder, threshold = NULL)))
#'   unlink(folder, recursive = TRUE)
#' }
read_volume <- function(path, threshold = 0.5, invert = FALSE, ..., spacing = NULL,
                        type = c("integer", "raw")) {
  type <- check_choice(type)
  settings <- list(...)
  if (is.null(threshold)) {
    if (length(settings) > 0L) {
      vasko_abort("The arguments in `...` are settings of a local threshold; `threshold` is NULL.",
                  "argument")
    }
    if (type != "integer") {
      vasko_abort(paste("`type` is the storage of a binary volume; with `threshold = NULL` the grey",
                        "values are doubles."), "argument")
    }
  } else {
    check_threshold(threshold)
    settings <- check_local_settings(threshold, settings)
  }
  check_flag(invert, "invert")
  source <- volume_source(path)
  unit <- source$unit
  if (is.null(spacing)) {
    spacing <- source$spacing
  } else {
    spacing <- check_spacing(spacing, source$dim)
    unit <- NULL
  }
  mode <- if (is.null(threshold)) "grey" else if (identical(threshold, "otsu")) "otsu" else
    if (is.character(threshold)) "local" else "fixed"
  check_volume_size(source, mode, type)

  dims <- source$dim
  whole <- mode %in% c("grey", "otsu")
  out <- empty_volume(if (whole) "double" else type, dims)
  seen <- volume_tally()
  for_each_slice(source, function(k, grey, what) {
    if (whole) {
      out[, , k] <<- grey
      return()
    }
    slice <- if (mode == "fixed") threshold_cpp(grey, threshold, invert) else
      local_slice(grey, threshold, invert, settings, what)
    seen$add(grey, slice)
    out[, , k] <<- if (type == "raw") as.raw(slice) else slice
  })
  chosen <- NULL
  if (mode == "otsu") {
    grey <- out
    # As binarise(): with no finite value to choose from, Inf is foreground.
    cut <- otsu_threshold_cpp(grey)
    if (is.na(cut)) cut <- 0
    out <- empty_volume(type, dims)
    collect <- garbage_collector()
    for (k in seq_len(dims[[3]])) {
      plane <- grey[, , k]
      slice <- threshold_cpp(plane, cut, invert)
      seen$add(plane, slice)
      out[, , k] <- if (type == "raw") as.raw(slice) else slice
      collect(8 * length(plane))
    }
    rm(grey)
    threshold <- chosen <- cut
  } else if (mode == "local") {
    chosen <- threshold
  }
  if (mode != "grey") seen$warn(threshold, source$name)
  # Marked in place: passed to new_volume(), the volume would be copied.
  attr(out, "spacing") <- rep_len(as.double(spacing), 3L)
  class(out) <- "vasko_volume"
  if (!is.null(unit)) attr(out, "unit") <- unit
  if (!is.null(chosen)) attr(out, "threshold") <- chosen
  out
}

# Zeros of a type, allocated zeroed rather than filled.
empty_volume <- function(type, dims) {
  out <- vector(type, prod(dims))
  dim(out) <- dims
  out
}

# A slice binarised by a local threshold of its own; the warning about a
# one-sided result is given once for the volume.
local_slice <- function(grey, threshold, invert, settings, what) {
  withCallingHandlers(binarise(grey, threshold, invert, settings, what),
                      vasko_warning_threshold = function(w) invokeRestart("muffleWarning"))
}

# The foreground and the finite range of the slices binarised so far, for
# the warning of a threshold that leaves a volume with contrast one-sided.
volume_tally <- function() {
  voxels <- 0
  foreground <- 0
  lowest <- Inf
  highest <- -Inf
  list(
    add = function(grey, slice) {
      voxels <<- voxels + length(slice)
      foreground <<- foreground + sum(slice)
      if (foreground == 0 || foreground == voxels) {
        span <- suppressWarnings(range(grey, finite = TRUE))
        lowest <<- min(lowest, span[[1]])
        highest <<- max(highest, span[[2]])
      }
    },
    warn = function(threshold, name) {
      # A stand-in of one or two voxels with the volume's verdict and range.
      verdict <- if (foreground == 0) 0L else if (foreground == voxels) 1L else c(0L, 1L)
      if (is.finite(lowest)) warn_one_sided(c(lowest, highest), verdict, threshold, name)
    }
  )
}

# ---- Sources -------------------------------------------------------------

# What a path holds, from its headers alone: the `kind` ("stack", "slices"
# or "nifti"), the volume's `dim`, its `spacing` and `unit` as recorded,
# its `name` for messages, and what for_each_slice() needs to decode it.
volume_source <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path) || !nzchar(path)) {
    vasko_abort("`path` must be a single path: a TIFF stack, a folder of slices or a NIfTI file.", "file")
  }
  if (dir.exists(path)) return(slices_source(path))
  if (!file.exists(path)) vasko_abort(sprintf("`path` does not exist: \"%s\".", path), "file")
  if (grepl("\\.nii(\\.gz)?$", path, ignore.case = TRUE)) return(nifti_source(path))
  stack_source(path)
}

# A TIFF stack (or a single PNG, JPEG or TIFF image): every page checked,
# one size, one readable layout.
stack_source <- function(file) {
  header <- image_header(file)
  pages <- header$pages
  first <- pages[[1]]
  for (k in seq_along(pages)) {
    info <- pages[[k]]
    if (info$width != first$width || info$height != first$height) {
      vasko_abort(sprintf(paste("Cannot read %s as a volume: its page %d is %s, but page 1 is %s; the",
                                "slices of a volume must all be one size."),
                          header$name, k, page_size(info), page_size(first)), "file")
    }
  }
  routes <- vapply(pages, function(info) decode_route(header$format, info), "")
  spacing <- list(spacing = c(1, 1, 1), unit = NULL)
  if (header$format == "tiff") {
    imagej <- imagej_description(first$description)
    if (!is.null(imagej)) check_imagej_stack(imagej, length(pages), header$name)
    spacing <- tiff_spacing(first, imagej)
  }
  c(list(kind = "stack", name = header$name, header = header, routes = routes,
         dim = c(first$height, first$width, length(pages))), spacing)
}

# A folder of numbered slices: every file's header read and checked, one
# page each, all of one size.
slices_source <- function(folder) {
  name <- sprintf("the folder \"%s\"", folder)
  files <- list.files(folder, pattern = image_file_pattern(), ignore.case = TRUE, full.names = TRUE)
  files <- files[!startsWith(basename(files), ".") & !dir.exists(files)]
  if (length(files) == 0L) {
    vasko_abort(sprintf("Cannot read %s as a volume: it holds no %s files.", name, format_labels("or")),
                "file")
  }
  files <- files[natural_order(basename(files))]
  headers <- vector("list", length(files))
  for (k in seq_along(files)) {
    header <- image_header(files[[k]])
    if (length(header$pages) != 1L) {
      vasko_abort(sprintf(paste("Cannot read %s as a volume: its slice %s has %d pages, not 1. Read a",
                                "stack on its own with `read_volume(file)`."),
                          name, header$name, length(header$pages)), "file")
    }
    info <- header$pages[[1]]
    first <- if (k == 1L) info else headers[[1]]$pages[[1]]
    if (info$width != first$width || info$height != first$height) {
      vasko_abort(sprintf(paste("Cannot read %s as a volume: its slice %s is %s, but the first, %s, is",
                                "%s; the slices of a volume must all be one size."),
                          name, header$name, page_size(info), headers[[1]]$name, page_size(first)), "file")
    }
    check_page(header, info, decode_route(header$format, info), memory = FALSE)
    # Only the header: the decoders read the file again.
    headers[[k]] <- header
  }
  info <- headers[[1]]$pages[[1]]
  spacing <- list(spacing = c(1, 1, 1), unit = NULL)
  if (headers[[1]]$format == "tiff") spacing <- tiff_spacing(info, imagej_description(info$description))
  routes <- vapply(headers, function(header) decode_route(header$format, header$pages[[1]]), "")
  c(list(kind = "slices", name = name, headers = headers, routes = routes,
         dim = c(info$height, info$width, length(files))), spacing)
}

# A NIfTI file, through RNifti: its header first, for the size and spacing.
nifti_source <- function(file) {
  name <- sprintf("\"%s\"", file)
  if (!requireNamespace("RNifti", quietly = TRUE)) {
    vasko_abort(sprintf("Reading %s (a NIfTI file) needs the package RNifti: install.packages(\"RNifti\").",
                        name), "package")
  }
  header <- tryCatch(RNifti::niftiHeader(file), error = function(e) {
    vasko_abort(sprintf("Cannot read %s: its NIfTI header is damaged (%s).", name,
                        trimws(conditionMessage(e))), "file")
  })
  rank <- header$dim[[1]]
  extents <- header$dim[seq_len(max(0, min(rank, 7)) + 1L)[-1]]
  if (rank < 1 || rank > 7 || any(extents < 1)) {
    vasko_abort(sprintf("Cannot read %s: its NIfTI header declares %s dimensions.", name,
                        paste(header$dim, collapse = " ")), "file")
  }
  if (length(extents) > 3L && any(extents[-(1:3)] > 1)) {
    vasko_abort(sprintf(paste("Cannot read %s as a volume: it has %d dimensions (%s), a series of",
                              "volumes; read_volume() reads one."),
                        name, length(extents), paste(extents, collapse = " x ")), "file")
  }
  # Complex numbers and colours are not grey values.
  if (header$datatype %in% c(32, 128, 1792, 2048, 2304)) {
    vasko_abort(sprintf("Cannot read %s: its voxels are NIfTI type %d (complex or colour), not grey values.",
                        name, header$datatype), "file")
  }
  dims <- c(extents, 1, 1)[1:3]
  pixdim <- c(header$pixdim[-1], 1, 1, 1)[1:3]
  pixdim[seq_along(pixdim) > length(extents) | !(is.finite(pixdim) & pixdim > 0)] <- 1
  units <- c("m", "mm", "micron")[bitwAnd(as.integer(header$xyzt_units), 7L)]
  bytes <- max(1, header$bitpix / 8)
  needed <- header$vox_offset + prod(dims) * bytes
  if (!grepl("\\.gz$", file, ignore.case = TRUE) && file.size(file) < needed) {
    vasko_abort(sprintf(paste("Cannot read %s: it declares %s voxels of %s bytes but holds only %s bytes: it",
                              "is truncated."), name, paste(dims, collapse = " x "), format(bytes),
                        format_count(file.size(file))), "file")
  }
  list(kind = "nifti", name = name, file = file, bytes = bytes, dim = dims, spacing = pixdim,
       unit = if (length(units) == 1L && !is.na(units)) units)
}

page_size <- function(info) sprintf("%s x %s pixels", format_count(info$width), format_count(info$height))

# "slice2" before "slice10": runs of digits compared as numbers.
natural_order <- function(names) {
  runs <- gregexpr("[0-9]+", names)
  keys <- names
  regmatches(keys, runs) <- lapply(regmatches(names, runs), function(digits) {
    digits <- sub("^0+(?=[0-9])", "", digits, perl = TRUE)
    paste0(strrep("0", pmax(0, 40 - nchar(digits))), digits)
  })
  order(tolower(keys), keys, method = "radix")
}

# ---- Spacing -------------------------------------------------------------

# The key=value lines of an ImageJ description ("ImageJ=1.53t\nimages=48\n
# slices=48\nunit=micron\nspacing=2.5\n"), or NULL for any other text.
imagej_description <- function(text) {
  if (is.null(text) || !startsWith(text, "ImageJ=")) return(NULL)
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  lines <- lines[grepl("=", lines, fixed = TRUE)]
  keys <- sub("=.*$", "", lines)
  values <- sub("^[^=]*=", "", lines)
  stats::setNames(as.list(trimws(values)), trimws(keys))
}

imagej_number <- function(imagej, key) {
  value <- suppressWarnings(as.numeric(imagej[[key]]))
  if (length(value) == 1L && is.finite(value)) value else NA_real_
}

# ImageJ interleaves the channels and time points of a hyperstack in its
# pages, and writes stacks over 4 GB as one directory with the slices
# after it: neither is a plain stack of slices.
check_imagej_stack <- function(imagej, pages, name) {
  counts <- vapply(c("channels", "slices", "frames"), function(key) imagej_number(imagej, key), 1)
  if (any(counts[c("channels", "frames")] > 1, na.rm = TRUE)) {
    shown <- counts[!is.na(counts)]
    vasko_abort(sprintf(paste("Cannot read %s as a volume: it is an ImageJ hyperstack of %s, whose pages",
                              "interleave them. Save each channel and time point as a stack of its own."),
                        name, paste(format_count(shown), names(shown), collapse = " x ")), "file")
  }
  images <- imagej_number(imagej, "images")
  if (!is.na(images) && images > pages) {
    vasko_abort(sprintf(paste("Cannot read %s as a volume: ImageJ wrote its %s slices after one TIFF",
                              "directory (as it does for stacks over 4 GB), which vasko does not read;",
                              "save it as a BigTIFF, or as a folder of slices."),
                        name, format_count(images)), "file")
  }
  invisible()
}

# The voxel size a TIFF page records (see ?read_volume), and its unit.
tiff_spacing <- function(info, imagej = NULL) {
  col <- if (!is.null(info$x_resolution)) 1 / info$x_resolution else NA_real_
  row <- if (!is.null(info$y_resolution)) 1 / info$y_resolution else col
  if (is.na(col)) col <- row
  recorded <- !is.na(col)
  if (!recorded) col <- row <- 1
  unit <- if (recorded) switch(as.character(info$resolution_unit), `2` = "inch", `3` = "cm")
  slice <- col
  if (!is.null(imagej)) {
    if (!is.null(imagej$unit)) unit <- spacing_unit_name(imagej$unit)
    depth <- abs(imagej_number(imagej, "spacing"))
    slice <- if (is.finite(depth) && depth > 0) depth else 1
  }
  list(spacing = c(row, col, slice), unit = unit)
}

# ImageJ writes micrometres as "micron", "um", "µm" or "\u00B5m".
spacing_unit_name <- function(unit) {
  micron <- c("micron", "microns", "um", "\u00b5m", "\u03bcm", "\\u00B5m", "\\u00b5m")
  if (tolower(unit) %in% tolower(micron)) return("micron")
  if (!nzchar(unit) || unit %in% c("pixel", "pixels")) return(NULL)
  unit
}

# ---- Size ----------------------------------------------------------------

# The memory of decoding a few pages at a time, in bytes at most (always
# one page).
volume_batch_bytes <- 32e6

# The bytes of a page as the tiff package decodes it (packed for "rgba"),
# and how many such pages are decoded at a time.
decoded_page_bytes <- function(info, route) {
  info$width * info$height * (if (route == "rgba") 4 else 8 * info$samples)
}

batch_pages <- function(info, route) {
  if (route == "own") 1 else max(1, floor(volume_batch_bytes / decoded_page_bytes(info, route)))
}

# Refuses a volume of more voxels than `vasko.max_pixels`, or whose reading
# would take more than `vasko.max_memory`, before any page is decoded.
check_volume_size <- function(source, mode, type) {
  dims <- source$dim
  voxels <- prod(dims)
  result <- if (mode == "grey") 8 else if (type == "raw") 1 else 4
  buffer <- if (mode == "otsu") 8 else 0
  decoding <- if (source$kind == "nifti") {
    # RNifti holds the file's values, then R's copy of them.
    voxels * (source$bytes + 8)
  } else {
    headers <- if (source$kind == "stack") list(source$header) else source$headers
    peak <- 0
    batch <- 0
    for (k in seq_along(source$routes)) {
      header <- headers[[min(k, length(headers))]]
      info <- if (source$kind == "stack") header$pages[[k]] else header$pages[[1]]
      route <- source$routes[[k]]
      peak <- max(peak, info$width * info$height * bytes_per_pixel(route, info, isTRUE(header$cmyk)))
      if (source$kind == "stack" && route != "own") {
        pages <- min(length(source$routes), batch_pages(info, route))
        batch <- max(batch, pages * decoded_page_bytes(info, route))
      }
    }
    peak + batch
  }
  estimate <- voxels * (result + buffer) + decoding
  size <- sprintf("%s voxels", paste(format_count(dims), collapse = " x "))
  limit <- getOption("vasko.max_pixels", 2^28)
  if (voxels > limit) {
    vasko_abort(sprintf(paste(
      "%s is a volume of %s, more than the limit of %s voxels (option `vasko.max_pixels`, which",
      "counts the whole volume). Reading it takes about %s; if you have the memory, raise the limit",
      "with `options(vasko.max_pixels = %s)`."),
      source$name, size, format_count(limit), format_bytes(estimate),
      sprintf("%se8", format(ceiling(voxels / 1e8), scientific = FALSE))), "size")
  }
  memory <- getOption("vasko.max_memory", 5e9)
  if (estimate > memory) {
    vasko_abort(sprintf(paste(
      "%s is a volume of %s: reading it takes about %s, more than the limit of %s (option",
      "`vasko.max_memory`).%s If you have the memory, raise the limit with",
      "`options(vasko.max_memory = %s)`."),
      source$name, size, format_bytes(estimate), format_bytes(memory),
      if (type == "integer" && mode != "grey") " `type = \"raw\"` takes a quarter of it." else "",
      sprintf("%se9", format(ceiling(estimate / 1e9), scientific = FALSE))), "size")
  }
  invisible(estimate)
}

# ---- Decoding ------------------------------------------------------------

# Calls `visit(k, grey, what)` for each slice k in order with its grey
# values (a double matrix) and its name for messages. R lets garbage grow
# with the heap, which holds the volume (to half as much again): the
# decoders' garbage, the decoded pages and what was made of them, is
# collected whenever it reaches the batch's size. A young collection is
# quick, but the memory it hands back is taken again: about a third more
# time for a peak memory of the result and one batch.
for_each_slice <- function(source, visit) {
  collect <- garbage_collector()
  switch(source$kind,
    stack = stack_slices(source, visit, collect),
    slices = for (k in seq_along(source$headers)) {
      header <- source$headers[[k]]
      visit(k, slice_grey(read_pixels(header$file, 1), header$name), header$name)
      collect(8 * header$pages[[1]]$width * header$pages[[1]]$height * header$pages[[1]]$samples)
    },
    nifti = nifti_slices(source, visit)
  )
  invisible()
}

# A function to call with the bytes of garbage made, that collects it
# when it reaches the batch size.
garbage_collector <- function() {
  waste <- 0
  function(bytes) {
    waste <<- waste + 2 * bytes
    if (waste >= volume_batch_bytes) {
      invisible(gc(verbose = FALSE, full = FALSE))
      waste <<- 0
    }
  }
}

# Grey values of a decoded page, refusing missing ones as read_grey() does.
slice_grey <- function(pixels, name) {
  values <- image_values(pixels)
  if (anyNA(values)) {
    vasko_abort(sprintf(paste(
      "Cannot read %s: it decodes to %s (a floating-point image with",
      "missing values, or a damaged file)."), name, count_missing(values, "NA or NaN pixel")), "file")
  }
  if (!is.double(values)) storage.mode(values) <- "double"
  values
}

# The pages of a TIFF stack. The tiff package walks every directory of the
# file whichever pages it decodes, so its pages are decoded a batch at a
# time (one call per page would take time growing with the square of the
# pages); vasko's own reader reads one page directly.
stack_slices <- function(source, visit, collect) {
  header <- source$header
  file <- header$file
  pages <- header$pages
  routes <- source$routes
  for (k in seq_along(pages)) check_page(header, pages[[k]], routes[[k]], memory = FALSE)
  page_name <- function(k) if (length(pages) == 1L) header$name else sprintf("page %d of %s", k, header$name)
  # As read_pixels(): 8-bit colour packed where the decoder can (the tiff
  # package's RGBA interface always is).
  packed <- image_formats[[header$format]][["packed"]]
  native <- vapply(seq_along(pages), function(k) {
    if (is.null(packed)) routes[[k]] == "rgba" else packed(pages[[k]])
  }, TRUE)
  k <- 1L
  while (k <= length(pages)) {
    batch <- k
    if (routes[[k]] != "own") {
      most <- batch_pages(pages[[k]], routes[[k]])
      last <- k
      while (last < length(pages) && last - k + 1 < most && routes[[last + 1L]] == routes[[k]]) {
        last <- last + 1L
      }
      batch <- k:last
    }
    decode_pages(header, batch, routes[[k]], native[[k]], page_name, function(page, pixels) {
      visit(page, slice_grey(pixels, page_name(page)), page_name(page))
    })
    k <- max(batch) + 1L
    collect(length(batch) * decoded_page_bytes(pages[[k - 1L]], routes[[k - 1L]]))
  }
}

# Decodes pages `batch` (consecutive, of one route) and hands each to
# `take(page, pixels)`. A batch that fails is decoded again page by page, so
# that the error names the page.
decode_pages <- function(header, batch, route, native, page_name, take) {
  one <- function(page) {
    named <- header
    named$name <- page_name(page)
    info <- header$pages[[page]]
    pixels <- decode_file(named, function() {
      image_formats[[header$format]]$decode(header$file, page, info, route, native)
    })
    finish_pixels(pixels, named, info, route)
  }
  if (length(batch) > 1L) {
    decoded <- tryCatch(
      decode_file(header, function() tiff::readTIFF(header$file, all = batch, native = native)),
      vasko_error_file = function(e) NULL)
    if (length(decoded) == length(batch)) {
      for (j in seq_along(batch)) {
        page <- batch[[j]]
        named <- header
        named$name <- page_name(page)
        pixels <- finish_pixels(decoded[[j]], named, header$pages[[page]], route)
        decoded[j] <- list(NULL)
        take(page, pixels)
      }
      return(invisible())
    }
  }
  for (page in batch) take(page, one(page))
  invisible()
}

nifti_slices <- function(source, visit) {
  values <- tryCatch(RNifti::readNifti(source$file, internal = FALSE), error = function(e) {
    vasko_abort(sprintf("Cannot read %s: RNifti failed (%s); the file is probably truncated or damaged.",
                        source$name, trimws(conditionMessage(e))), "file")
  })
  dims <- source$dim
  # In place: RNifti's attributes go, its values stay where they are.
  attributes(values) <- list(dim = dims)
  if (!is.numeric(values) && !is.logical(values)) {
    vasko_abort(sprintf("Cannot read %s: RNifti gives %s values, not numbers.", source$name, typeof(values)),
                "file")
  }
  for (k in seq_len(dims[[3]])) {
    what <- if (dims[[3]] == 1L) source$name else sprintf("slice %d of %s", k, source$name)
    visit(k, slice_grey(matrix(values[, , k], dims[[1]], dims[[2]]), what), what)
  }
}
