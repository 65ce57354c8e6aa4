# The inputs of process_images(): what `images` holds, as one job per image.

# Inputs --------------------------------------------------------------------

# One entry per image: `source` (a file path or the image itself), `name`
# (for people), `input` (where it came from), `stem` (its result file's name
# without extension), `result_name` (the element name of the returned list)
# and `skipped` (files of a folder that are not images, with the reason).
batch_jobs <- function(images) {
  skipped <- data.frame(name = character(0), input = character(0), reason = character(0))
  if (is.character(images) && !inherits(images, "raster")) {
    if (anyNA(images)) vasko_abort("`images` must not contain NA.", "input")
    if (length(images) == 1L && dir.exists(images)) {
      listing <- folder_images(images)
      sources <- as.list(listing$files)
      skipped <- listing$skipped
    } else {
      sources <- as.list(images)
    }
    given_names <- NULL
  } else if (is.list(images) && !is.data.frame(images) && !is.object(images)) {
    sources <- images
    given_names <- names(images)
  } else {
    vasko_abort(paste0("`images` must be a list of images, a vector of file paths or a folder, not ",
                       describe_input(images), ". For one image, use list(image)."), "input")
  }
  check_sources(sources)
  is_file <- vapply(sources, is_path_source, logical(1))
  paths <- rep(NA_character_, length(sources))
  paths[is_file] <- normalizePath(as.character(unlist(sources[is_file])), mustWork = TRUE)
  sources[is_file] <- as.list(paths[is_file])

  file_names <- basename(paths)
  clash <- is_file & duplicated_any(tolower(file_names))
  file_names[clash] <- paths[clash]
  name <- if (is.null(given_names)) rep("", length(sources)) else given_names
  name[is.na(name)] <- ""
  unnamed <- name == ""
  name[unnamed & is_file] <- file_names[unnamed & is_file]
  name[unnamed & !is_file] <- sprintf("image_%d", which(unnamed & !is_file))
  input <- ifelse(is_file, paths, sprintf("images[[%d]]", seq_along(sources)))

  result_name <- NULL
  if (!is.null(given_names) || any(is_file)) result_name <- ifelse(unnamed & !is_file, "", name)
  list(source = sources, name = name, input = input, stem = result_stems(name, paths),
       result_name = result_name, skipped = skipped)
}

# The image files of a folder, and the other entries with why they are left out.
folder_images <- function(folder) {
  entries <- list.files(folder, full.names = TRUE)
  is_folder <- dir.exists(entries)
  # By extension; read_binary() decides by the first bytes.
  is_image <- !is_folder & (grepl(image_file_pattern(), basename(entries), ignore.case = TRUE) |
                              grepl("[.]nii([.]gz)?$", basename(entries), ignore.case = TRUE))
  reason <- ifelse(is_folder, "a folder: folders are not searched",
                   sprintf("not a %s file by its extension", format_labels("or")))[!is_image]
  skipped <- data.frame(name = basename(entries[!is_image]),
                        input = normalizePath(entries[!is_image]), reason = reason)
  if (!any(is_image)) {
    vasko_abort(sprintf("`images` is a folder without %s files: %s", format_labels("or"), folder),
                "input")
  }
  list(files = entries[is_image], skipped = skipped)
}

tell_skipped <- function(skipped, folder) {
  if (nrow(skipped) == 0L) return(invisible())
  shown <- utils::head(sprintf("%s (%s)", skipped$name, skipped$reason), 10L)
  more <- if (nrow(skipped) > 10L) sprintf(" and %d more", nrow(skipped) - 10L) else ""
  message(batch_condition(
    sprintf("Skipping %d %s of %s: %s%s.\n", nrow(skipped),
            if (nrow(skipped) == 1L) "entry" else "entries", folder,
            paste(shown, collapse = ", "), more),
    c("vasko_message_skipped", "message")))
}

# Every element must be a file path that exists or something that could be
# an image; all are checked before any work starts.
check_sources <- function(sources) {
  is_path <- vapply(sources, is_path_source, logical(1))
  bad_path <- is_path & !vapply(sources, function(x) length(x) == 1L && !is.na(x), logical(1))
  if (any(bad_path)) {
    vasko_abort(sprintf("`images[[%d]]` must be a single file path or an image.",
                        which(bad_path)[[1]]), "input")
  }
  paths <- as.character(unlist(sources[is_path]))
  missing <- !file.exists(paths)
  if (any(missing)) {
    vasko_abort(sprintf("`images` names files that do not exist: %s",
                        paste(paths[missing], collapse = ", ")), "input")
  }
  folders <- dir.exists(paths)
  if (any(folders)) {
    vasko_abort(sprintf("`images` names folders among its files: %s. Give one folder alone.",
                        paste(paths[folders], collapse = ", ")), "input")
  }
  not_image <- which(!is_path & !vapply(sources, could_be_image, logical(1)))
  if (length(not_image) > 0L) {
    k <- not_image[[1]]
    vasko_abort(sprintf(
      "`images[[%d]]` is %s, not an image: a matrix, a raster, an array of height x width x channels, a volume or a file path.",
      k, describe_input(sources[[k]])), "input")
  }
  invisible(sources)
}

# A string is a file path; a raster, though made of strings, is an image.
is_path_source <- function(x) is.character(x) && !inherits(x, "raster")

could_be_image <- function(x) {
  if (inherits(x, c("raster", "nativeRaster", "magick-image", "cimg", "Image", "vasko_volume"))) return(TRUE)
  !is.object(x) && (is.numeric(x) || is.logical(x)) && length(dim(x)) %in% 2:3
}

# What an element of `images` is, for messages: describe_value(), which
# also tells matrices and lists by their shape.
describe_input <- function(x) {
  if (is.matrix(x) && !is.object(x)) {
    return(sprintf("%s %s matrix", if (grepl("^[aeiou]", typeof(x))) "an" else "a", typeof(x)))
  }
  if (is.list(x) && !is.object(x)) return(sprintf("a list of length %d", length(x)))
  sub("^a ([aeiou])", "an \\1", describe_value(x))
}

duplicated_any <- function(x) duplicated(x) | duplicated(x, fromLast = TRUE)


load_image <- function(source, threshold, invert) {
  if (is_path_source(source)) {
    if (is_volume_file(source)) return(read_volume(source, threshold = threshold, invert = invert))
    return(read_binary(source, threshold = threshold, invert = invert))
  }
  if (is.matrix(source) && !is.object(source) && (is.numeric(source) || is.logical(source))) {
    return(source)
  }
  if (is_volume(source)) return(source)
  as_binary(source, threshold = threshold, invert = invert)
}

# A file holding a volume: a TIFF of more than one page (a stack) or a
# NIfTI file. Every other image file is read as one image.
is_volume_file <- function(path) {
  if (grepl("[.]nii([.]gz)?$", path, ignore.case = TRUE)) return(TRUE)
  header <- image_header(path, pages = 2L)
  identical(header$format, "tiff") && length(header$pages) > 1L
}
