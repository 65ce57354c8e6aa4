# The records of process_images(): one small file per image in the output
# folder's `.records`, which lets a rerun resume.

# Records --------------------------------------------------------------------

record_path <- function(folder, stem) file.path(folder, ".records", paste0(stem, ".rds"))

# A record keeps the image's input and summary row, the size of its result
# file, and every result file vasko wrote for this name (so that they are
# known as vasko's own on later runs).
record_bytes <- function(input, row, files = character(0), bytes = NA_real_) {
  rds_bytes(list(input = input, row = row, bytes = bytes, files = unique(files)))
}

write_record <- function(folder, stem, input, row, files = character(0), bytes = NA_real_) {
  write_atomically(record_path(folder, stem), record_bytes(input, row, files, bytes), compress = TRUE)
}

read_record <- function(folder, stem) {
  path <- record_path(folder, stem)
  if (!file.exists(path)) return(NULL)
  record <- tryCatch(suppressWarnings(readRDS(path)), error = function(e) NULL)
  # A damaged record vouches for nothing but that the files of its name
  # were written by vasko, in whose folder it is.
  if (!is.list(record)) return(list(files = paste0(stem, c(".png", ".rds"))))
  # Records of earlier versions list no files: their result file is theirs.
  if (is.null(record$files)) {
    output <- record$row$output
    record$files <- if (is.character(output) && length(output) == 1L && !is.na(output)) output else
      character(0)
  }
  record
}

# The row of an image finished by an earlier run, or NULL: its record says
# "ok" for the same input and its result file is whole (the size recorded
# when it was written; records of earlier versions: not empty).
finished_row <- function(folder, record, input) {
  row <- record$row
  ok <- identical(record$input, input) && identical(row$status, "ok") &&
    is.character(row$output) && length(row$output) == 1L && !is.na(row$output)
  if (!ok) return(NULL)
  size <- file.size(file.path(folder, row$output))
  whole <- if (is.numeric(record$bytes) && !is.na(record$bytes)) identical(size, record$bytes) else
    !is.na(size) && size > 0
  if (whole) row else NULL
}

finished_record <- function(folder, stem, input) {
  record <- read_record(folder, stem)
  if (is.null(record)) NULL else finished_row(folder, record, input)
}
