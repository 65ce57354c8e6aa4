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
    bytes <- with_voxel_size(bytes, dim(result)[[3]], image_spacing(result), volume_unit(result))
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

# A stack as tiff::writeTIFF() wrote it (little-endian, one directory a
# page), with the voxel size recorded as ImageJ and Fiji read it (and
# read_volume()): the first directory is written again at the end with an
# ImageDescription ("ImageJ=...", slices, unit, spacing between slices) and
# X/YResolution (pixels per unit along columns and rows), and the header
# points to it. The pages' data and the other directories stay where they are.
with_voxel_size <- function(bytes, slices, spacing, unit = NULL) {
  spacing <- rep_len(as.double(spacing), 3L)
  if (length(bytes) < 8L || !identical(bytes[1:4], as.raw(c(0x49, 0x49, 0x2a, 0x00)))) return(bytes)
  u16 <- function(at) sum(as.integer(bytes[at + 0:1]) * c(1L, 256L))
  u32 <- function(at) sum(as.numeric(bytes[at + 0:3]) * 256^(0:3))
  le <- function(value, size) {
    value <- as.numeric(value)
    as.raw(vapply(seq_len(size) - 1L, function(k) (value %/% 256^k) %% 256, 1))
  }
  first <- u32(5L) + 1
  count <- u16(first)
  entries <- lapply(seq_len(count), function(k) bytes[first + 2 + (k - 1) * 12 + 0:11])
  tags <- vapply(entries, function(entry) sum(as.integer(entry[1:2]) * c(1L, 256L)), 1)
  next_directory <- bytes[first + 2 + count * 12 + 0:3]
  description <- charToRaw(paste0("ImageJ=1.11a\nimages=", slices, "\nslices=", slices,
                                  "\nunit=", if (is.null(unit)) "pixel" else unit,
                                  "\nspacing=", format(spacing[[3]], digits = 17), "\nloop=false\n"))
  description <- c(description, as.raw(0))
  # Rationals of 32-bit numerators over a power of ten; NULL for a
  # resolution that 32 bits cannot hold (the description still records the
  # slices' spacing).
  rational <- function(x) {
    scale <- 10^max(0, min(9, floor(9 - log10(max(x, 1)))))
    numerator <- round(x * scale)
    if (numerator >= 1 && numerator < 2^32) c(le(numerator, 4), le(scale, 4))
  }
  resolutions <- list(rational(1 / spacing[[2]]), rational(1 / spacing[[1]]))
  if (any(vapply(resolutions, is.null, TRUE))) resolutions <- list()
  extra <- c(list(c(description, if (length(description) %% 2L == 1L) as.raw(0))), resolutions)
  start <- length(bytes) + length(bytes) %% 2L
  offsets <- start + c(0, cumsum(lengths(extra)))
  entry <- function(tag, type, n, value) c(le(tag, 2), le(type, 2), le(n, 4), value)
  added <- list(entry(270, 2, length(description), le(offsets[[1]], 4)))
  added_tags <- 270
  if (length(resolutions) > 0L) {
    added <- c(added, list(entry(282, 5, 1, le(offsets[[2]], 4)), entry(283, 5, 1, le(offsets[[3]], 4)),
                           entry(296, 3, 1, c(le(1, 2), as.raw(c(0, 0))))))
    added_tags <- c(added_tags, 282, 283, 296)
  }
  keep <- !tags %in% added_tags
  all_entries <- c(entries[keep], added)[order(c(tags[keep], added_tags))]
  directory_at <- start + sum(lengths(extra))
  directory <- c(le(length(all_entries), 2), unlist(all_entries), next_directory)
  out <- c(bytes, if (length(bytes) %% 2L == 1L) as.raw(0), unlist(extra), directory)
  out[5:8] <- le(directory_at, 4)
  out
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
