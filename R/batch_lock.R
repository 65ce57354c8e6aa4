# The lock that keeps one run of process_images() at a time on a folder,
# and that tells the workers when the run was stopped.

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
  vasko_abort(sprintf(paste(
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
