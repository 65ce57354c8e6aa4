# The output folder of process_images(): result files, records, the summary
# and the lock that keeps one run at a time on a folder.
#
# Layout: `<stem>.png` / `<stem>.rds` results and `summary.csv` in the
# folder; in `.records`, one `<stem>.rds` record per image, `.summary.rds`
# (the size of the summary vasko wrote) and the lock `.lock/`, a folder
# holding one file named after the run's token.

# The folder -----------------------------------------------------------------

output_folder <- function(output, jobs) {
  if (!is.character(output) || length(output) != 1L || is.na(output) || !nzchar(output)) {
    batch_abort("`output` must be NULL or the path of a folder.", "argument")
  }
  if (file.exists(output) && !dir.exists(output)) {
    batch_abort(sprintf("`output` is a file, not a folder: %s", output), "argument")
  }
  if (!dir.exists(output)) {
    dir.create(output, recursive = TRUE, showWarnings = FALSE)
    if (!dir.exists(output)) batch_abort(sprintf("`output` could not be created: %s", output), "file")
  }
  records <- file.path(output, ".records")
  if (!dir.exists(records)) dir.create(records, showWarnings = FALSE)
  if (!dir.exists(records) || !folder_writable(output) || !folder_writable(records)) {
    batch_abort(sprintf("`output` is not writable: %s", output), "file")
  }
  folder <- normalizePath(output, mustWork = TRUE)
  targets <- file.path(folder, c(paste0(jobs$stem, ".png"), paste0(jobs$stem, ".rds"), "summary.csv"))
  inputs <- jobs$input[!startsWith(jobs$input, "images[[")]
  overwritten <- intersect(tolower(targets), tolower(inputs))
  if (length(overwritten) > 0L) {
    batch_abort(sprintf("`output` would overwrite input files: %s. Choose another folder.",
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
    for (file in paste0(stems[[k]], c(".png", ".rds"))) {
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
  batch_abort(sprintf(paste(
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
  stop(batch_condition(sprintf("Could not write %s: %s", target, cause),
                       c("vasko_error_file", "vasko_error", "error")))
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

# Stages one result: a 0/1 matrix as PNG, anything else as .rds.
stage_result <- function(result, folder, stem, lock = NULL) {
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

# The lock --------------------------------------------------------------------

this_host <- function() {
  if (is.null(batch_state$host)) batch_state$host <- Sys.info()[["nodename"]]
  batch_state$host
}

# The start time of a process (Linux: clock ticks since boot), which tells a
# live process from a later one that got the same id; NA elsewhere.
process_start <- function(pid) {
  stat <- sprintf("/proc/%d/stat", as.integer(pid))
  if (!file.exists(stat)) return(NA_character_)
  line <- tryCatch(readLines(stat, n = 1L, warn = FALSE), error = function(e) "")
  # The command name (field 2) may hold spaces: count fields after it.
  fields <- strsplit(sub("^.*\\) ", "", line), " ", fixed = TRUE)[[1]]
  if (length(fields) >= 20L) fields[[20L]] else NA_character_
}

process_alive <- function(pid, start = NA_character_) {
  if (file.exists("/proc/self/stat")) {
    now <- process_start(pid)
    return(!is.na(now) && (is.na(start) || identical(now, start)))
  }
  if (.Platform$OS.type == "windows") {
    # tools::pskill() would end the process there, whatever the signal.
    listed <- tryCatch(system2("tasklist", c("/NH", "/FI", sprintf("\"PID eq %d\"", as.integer(pid))),
                               stdout = TRUE, stderr = FALSE), error = function(e) NULL)
    return(is.null(listed) || any(grepl(sprintf("\\b%d\\b", as.integer(pid)), listed)))
  }
  # Signal 0 only asks whether the process exists.
  isTRUE(tools::pskill(pid, 0L))
}

# Takes the folder's lock for this run, or stops with an error naming the
# run that holds it. A lock whose process is gone (on this machine), or that
# nobody has touched for `stale_after` seconds (from another machine), is
# taken over.
take_lock <- function(folder, stale_after = 900) {
  path <- file.path(folder, ".records", ".lock")
  token <- paste0(this_host(), "-", Sys.getpid(), "-",
                  paste(sample(c(letters, 0:9), 12L, replace = TRUE), collapse = ""))
  lock <- list(path = path, token_file = file.path(path, token), host = this_host(),
               pid = Sys.getpid(), start = process_start(Sys.getpid()))
  for (attempt in 1:3) {
    if (dir.create(path, showWarnings = FALSE)) {
      owner <- c(pid = lock$pid, host = lock$host, start = lock$start,
                 since = format(Sys.time(), "%Y-%m-%d %H:%M:%S %Z"))
      writeLines(paste(names(owner), owner, sep = ": "), lock$token_file)
      return(lock)
    }
    holder <- lock_holder(path)
    if (!lock_stale(holder, stale_after)) break
    unlink(path, recursive = TRUE)
  }
  holder <- lock_holder(path)
  who <- if (is.null(holder$pid)) "" else
    sprintf(" (process %s on %s, since %s)", holder$pid, holder$host, holder$since)
  batch_abort(sprintf(paste(
    "`output` is in use by another run of process_images()%s: %s.",
    "Wait for it to finish; if no run is going, remove %s."), who, folder, path), "busy")
}

lock_holder <- function(path) {
  files <- list.files(path, full.names = TRUE)
  if (length(files) == 0L) return(list(modified = file.mtime(path)))
  lines <- tryCatch(readLines(files[[1]], warn = FALSE), error = function(e) character(0))
  fields <- sub("^[a-z]+: ", "", lines)
  names(fields) <- sub(":.*$", "", lines)
  c(as.list(fields), list(modified = file.mtime(files[[1]])))
}

lock_stale <- function(holder, stale_after) {
  modified <- holder$modified
  if (is.na(modified)) return(TRUE)  # gone meanwhile
  age <- as.numeric(difftime(Sys.time(), modified, units = "secs"))
  if (is.null(holder$pid)) return(age > 60)  # being taken, or left half-taken
  start <- if (is.null(holder$start) || holder$start == "NA") NA_character_ else holder$start
  if (identical(holder$host, this_host())) return(!process_alive(as.integer(holder$pid), start))
  age > stale_after
}

# Marks the lock as in use now: a run on another machine sees a lock that
# is touched as alive.
touch_lock <- function(lock) {
  if (!is.null(lock)) suppressWarnings(Sys.setFileTime(lock$token_file, Sys.time()))
  invisible()
}

release_lock <- function(lock) {
  if (!is.null(lock)) unlink(lock$path, recursive = TRUE)
  invisible()
}

# Whether the run that owns `lock` was stopped (its lock removed) or its
# session died: checked by the workers between images and before renaming
# each file into place. The session's process is looked up at most once a
# second; the lock, which an interrupted call removes, every time.
run_cancelled <- function(lock) {
  if (is.null(lock)) return(FALSE)
  if (!file.exists(lock$token_file)) return(TRUE)
  # Looking a process up costs a program's start on Windows: there only the lock counts.
  if (!identical(lock$host, this_host()) || .Platform$OS.type == "windows") return(FALSE)
  now <- proc.time()[["elapsed"]]
  if (identical(batch_state$alive_pid, lock$pid) && now - batch_state$alive_at < 1) return(FALSE)
  alive <- process_alive(lock$pid, lock$start)
  if (alive) {
    batch_state$alive_pid <- lock$pid
    batch_state$alive_at <- now
  }
  !alive
}

batch_state <- new.env(parent = emptyenv())
