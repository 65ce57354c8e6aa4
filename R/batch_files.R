# The output folder of process_images(): result files, records, the summary
# and the lock that keeps one run at a time on a folder (records in
# R/batch_records.R, the lock in R/batch_lock.R).
#
# Layout: `<stem>.png` / `<stem>.tif` / `<stem>.rds` results and `summary.csv` in the
# folder; in `.records`, one `<stem>.rds` record per image, `.summary.rds`
# (the size of the summary vasko wrote) and the lock `.lock/`, a folder
# holding one file named after the run's token.

# The folder -----------------------------------------------------------------

# The extensions of result files: masks as PNG, volumes as TIFF stacks,
# anything else as .rds.
result_extensions <- c(".png", ".tif", ".rds")

output_folder <- function(output, jobs) {
  if (!is.character(output) || length(output) != 1L || is.na(output) || !nzchar(output)) {
    vasko_abort("`output` must be NULL or the path of a folder.", "argument")
  }
  if (file.exists(output) && !dir.exists(output)) {
    vasko_abort(sprintf("`output` is a file, not a folder: %s", output), "argument")
  }
  if (!dir.exists(output)) {
    dir.create(output, recursive = TRUE, showWarnings = FALSE)
    if (!dir.exists(output)) vasko_abort(sprintf("`output` could not be created: %s", output), "file")
  }
  records <- file.path(output, ".records")
  if (!dir.exists(records)) dir.create(records, showWarnings = FALSE)
  if (!dir.exists(records) || !folder_writable(output) || !folder_writable(records)) {
    vasko_abort(sprintf("`output` is not writable: %s", output), "file")
  }
  folder <- normalizePath(output, mustWork = TRUE)
  targets <- file.path(folder, c(outer(jobs$stem, result_extensions, paste0), "summary.csv"))
  inputs <- jobs$input[!startsWith(jobs$input, "images[[")]
  overwritten <- intersect(tolower(targets), tolower(inputs))
  if (length(overwritten) > 0L) {
    vasko_abort(sprintf("`output` would overwrite input files: %s. Choose another folder.",
                        paste(overwritten, collapse = ", ")), "argument")
  }
  folder
}

# Whether a file can be made, written and removed in `folder`: the
# permission bits say nothing for root, nor for read-only mounts.
folder_writable <- function(folder) {
  probe <- tempfile(".probe-", tmpdir = folder)
  on.exit(unlink(probe))
  written <- tryCatch(suppressWarnings({
    con <- file(probe, "wb")
    tryCatch(writeBin(as.raw(1:8), con), finally = close(con))
    TRUE
  }), error = function(e) FALSE)
  written && identical(file.size(probe), 8)
}

# The result files of `stems` (to be written now) and `summary.csv` that are
# in the folder but were not written there by vasko.
files_in_the_way <- function(folder, stems, records) {
  in_the_way <- character(0)
  for (k in seq_along(stems)) {
    ours <- records[[k]]$files
    for (file in paste0(stems[[k]], result_extensions)) {
      if (file.exists(file.path(folder, file)) && !file %in% ours) in_the_way <- c(in_the_way, file)
    }
  }
  summary <- file.path(folder, "summary.csv")
  if (file.exists(summary) && !summary_is_ours(folder)) {
    in_the_way <- c(in_the_way, "summary.csv")
  }
  in_the_way
}

check_in_the_way <- function(folder, stems, records) {
  in_the_way <- files_in_the_way(folder, stems, records)
  if (length(in_the_way) == 0L) return(invisible())
  shown <- utils::head(in_the_way, 10L)
  more <- if (length(in_the_way) > 10L) sprintf(" and %d more", length(in_the_way) - 10L) else ""
  vasko_abort(sprintf(paste(
    "`output` holds files that vasko did not write and that this run would replace: %s%s",
    "(in %s). Move them away, choose another folder, or use `overwrite = TRUE` to replace them."),
    paste(shown, collapse = ", "), more, folder), "overwrite")
}

# Writing --------------------------------------------------------------------

# The condition raised by a writer that stops because its run was stopped.
cancelled_condition <- function() {
  batch_condition("the run was stopped", c("vasko_cancelled", "error"))
}

# Writes `bytes` (gzip-compressed with `compress`) to a temporary file in
# the target's folder and checks that the file holds all of them; renaming
# it into place (commit_file()) then makes the target either the old file or
# the whole new one. The writers' warnings (a full disk shows only as a
# warning when the file is closed) are errors here.
stage_file <- function(target, bytes, compress = FALSE, lock = NULL) {
  if (run_cancelled(lock)) stop(cancelled_condition())
  partial <- tempfile(paste0(".", basename(target), "-"), tmpdir = dirname(target))
  staged <- FALSE
  on.exit(if (!staged && file.exists(partial)) unlink(partial))
  # Warnings are kept, not raised, so that the connection is always closed.
  problems <- character(0)
  failure <- tryCatch(withCallingHandlers({
    con <- if (compress) gzfile(partial, "wb") else file(partial, "wb")
    tryCatch(writeBin(bytes, con), finally = close(con))
    NULL
  }, warning = function(w) {
    problems <<- c(problems, conditionMessage(w))
    invokeRestart("muffleWarning")
  }), error = function(e) conditionMessage(e))
  causes <- c(failure, problems)
  if (length(causes) > 0L) write_failed(target, causes[[1]])
  if (!holds_bytes(partial, length(bytes), compress)) {
    write_failed(target, "the file on disk is incomplete (is the disk full?)")
  }
  staged <- TRUE
  list(partial = partial, target = target, bytes = file.size(partial))
}

commit_file <- function(staged) {
  if (!file.rename(staged$partial, staged$target)) {
    unlink(staged$partial)
    write_failed(staged$target, "the written file could not be renamed into place")
  }
  staged$bytes
}

discard_file <- function(staged) {
  if (!is.null(staged)) unlink(staged$partial)
  invisible()
}

write_failed <- function(target, cause) {
  vasko_abort(sprintf("Could not write %s: %s", target, cause), "file")
}

# Returns the size of the file written.
write_atomically <- function(target, bytes, compress = FALSE, lock = NULL) {
  staged <- stage_file(target, bytes, compress, lock)
  if (run_cancelled(lock)) {
    discard_file(staged)
    stop(cancelled_condition())
  }
  commit_file(staged)
}

# Whether a file written by write_atomically() holds `count` bytes: its size,
# or for gzip the length kept in its last four bytes (modulo 2^32).
holds_bytes <- function(path, count, compress) {
  size <- file.size(path)
  if (is.na(size)) return(FALSE)
  if (!compress) return(size == count)
  if (size < 18) return(FALSE)
  con <- file(path, "rb")
  on.exit(close(con))
  seek(con, size - 4)
  kept <- readBin(con, "raw", 4L)
  length(kept) == 4L && sum(as.numeric(kept) * 256^(0:3)) == count %% 2^32
}

# Stages one result: a 0/1 matrix as PNG, a 0/1 volume as a TIFF stack of
# its slices, anything else as .rds.
stage_result <- function(result, folder, stem, lock = NULL) {
  if (length(dim(result)) == 3L && is_mask(result)) {
    if (!requireNamespace("tiff", quietly = TRUE)) {
      stop("Writing a volume as a TIFF stack needs the package tiff: install.packages(\"tiff\").",
           call. = FALSE)
    }
    bytes <- tiff::writeTIFF(volume_slices(result), raw(0), bits.per.sample = 8L, compression = "deflate")
    return(stage_file(file.path(folder, paste0(stem, ".tif")), bytes, lock = lock))
  }
  if (is_mask(result)) {
    if (!requireNamespace("png", quietly = TRUE)) {
      stop("Writing a skeleton or mask as PNG needs the package png: install.packages(\"png\").",
           call. = FALSE)
    }
    grey <- as.numeric(result)
    dim(grey) <- dim(result)
    bytes <- png::writePNG(grey)
    return(stage_file(file.path(folder, paste0(stem, ".png")), bytes, lock = lock))
  }
  stage_file(file.path(folder, paste0(stem, ".rds")), rds_bytes(result), compress = TRUE, lock = lock)
}

# The slices of a 0/1 volume as double matrices, for tiff::writeTIFF().
volume_slices <- function(volume) {
  size <- dim(volume)
  lapply(seq_len(size[[3]]), function(k) {
    slice <- as.double(unclass(volume)[, , k])
    dim(slice) <- size[1:2]
    slice
  })
}

rds_bytes <- function(object) serialize(object, NULL, xdr = TRUE, version = 3L)

# As saveRDS() does (same bytes on disk), through write_atomically().
write_rds <- function(object, target, lock = NULL) {
  write_atomically(target, rds_bytes(object), compress = TRUE, lock = lock)
}

write_summary <- function(summary, folder) {
  con <- rawConnection(raw(0), "w")
  utils::write.csv(summary, con, row.names = FALSE)
  bytes <- rawConnectionValue(con)
  close(con)
  # The mark that the summary is vasko's goes first, so that a summary.csv
  # is never there unclaimed.
  staged <- stage_file(file.path(folder, "summary.csv"), bytes)
  tryCatch(write_rds(list(bytes = staged$bytes), file.path(folder, ".records", ".summary.rds")),
           error = function(e) {
             discard_file(staged)
             stop(e)
           })
  invisible(commit_file(staged))
}

# Whether the folder's summary.csv is the one vasko last wrote there: of
# the size recorded, or, from versions that recorded none, with vasko's
# header in a folder of records.
summary_is_ours <- function(folder) {
  path <- file.path(folder, "summary.csv")
  size <- summary_size(folder)
  if (!is.na(size)) return(identical(file.size(path), size))
  header <- tryCatch(readLines(path, n = 1L, warn = FALSE), error = function(e) "")
  length(list.files(file.path(folder, ".records"), pattern = "[.]rds$")) > 0L && length(header) == 1L &&
    startsWith(header, paste0('"', summary_columns, '"', collapse = ","))
}

# The size of the summary.csv vasko last wrote to `folder`, or NA.
summary_size <- function(folder) {
  path <- file.path(folder, ".records", ".summary.rds")
  record <- if (file.exists(path)) tryCatch(suppressWarnings(readRDS(path)), error = function(e) NULL)
  if (is.numeric(record$bytes) && length(record$bytes) == 1L) record$bytes else NA_real_
}
