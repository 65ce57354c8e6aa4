# Scheduling process_images(): the random streams, the futures that carry
# chunks of images to the workers, restarts, and the work in the workers.

# Random numbers: one L'Ecuyer-CMRG stream per image, drawn from the
# session's generator, so that a `fun` that draws random numbers gives the
# same results whatever the plan and the chunks.
image_seeds <- function(count) {
  if (count == 0L) return(list())
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  kind <- RNGkind()
  start <- sample.int(.Machine$integer.max, 1L)
  after_draw <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit({
    RNGkind(kind[[1]], kind[[2]], kind[[3]])
    assign(".Random.seed", after_draw, envir = globalenv())
  })
  set.seed(start, kind = "L'Ecuyer-CMRG")
  seeds <- vector("list", count)
  seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  for (k in seq_len(count)) {
    seed <- parallel::nextRNGStream(seed)
    seeds[[k]] <- seed
  }
  seeds
}

# Scheduling ----------------------------------------------------------------

# Runs the jobs `todo` in chunks, one future per chunk, with no more futures
# at a time than the plan has workers, collecting whichever is done first.
# A chunk whose future fails as a whole (its worker died, its data could not
# be sent) is queued again one image per future, so that only the image at
# fault gets an error.
run_jobs <- function(todo, jobs, seeds, fun, args, task, chunk_size, progress) {
  done <- vector("list", length(jobs$name))
  workers <- future::nbrOfWorkers()
  queue <- chunk_queue(todo, chunk_size, workers)
  limit <- max(1, min(workers, length(queue)))
  log <- batch_log_open()
  on.exit(batch_log_close(log), add = TRUE)
  task$log <- !is.null(log)
  template <- chunk_template(fun, args, task, progress)
  running <- list()
  dead_worker <- FALSE
  touched <- proc.time()[["elapsed"]]
  changed <- touched
  while (length(queue) > 0L || length(running) > 0L) {
    while (length(queue) > 0L && length(running) < limit && !dead_worker) {
      chunk <- queue[[1]]
      queue <- queue[-1]
      batch_log(log, "launch", chunk)
      running[[length(running) + 1L]] <- list(chunk = chunk,
                                              future = launch_chunk(chunk, jobs, seeds, template))
      batch_log(log, "launched", chunk)
      changed <- proc.time()[["elapsed"]]
    }
    finished <- which(vapply(running, function(r) chunk_resolved(r$future), logical(1)))
    if (length(finished) == 0L) {
      if (proc.time()[["elapsed"]] - touched > 60) {
        touch_lock(task$lock)
        touched <- proc.time()[["elapsed"]]
      }
      # A worker waits for this session from its chunk's end to the next
      # chunk's start. Sleeping a hundredth of the time since a chunk last
      # began or ended (1 to 50 ms) notices short chunks within a
      # millisecond or two and thins out the polls of long ones (a
      # scheduler's jobs, whose polls may read files).
      Sys.sleep(min(0.05, max(0.001, (proc.time()[["elapsed"]] - changed) / 100)))
      next
    }
    for (r in running[finished]) {
      batch_log(log, "resolved", r$chunk)
      outcome <- chunk_value(r$future)
      batch_log(log, "collected", r$chunk, attr(outcome, "vasko_log"))
      if (!inherits(outcome, "error")) {
        stopped <- vapply(outcome, function(o) isTRUE(o$cancelled), logical(1))
        outcome[stopped] <- rep(list(cancelled_job()), sum(stopped))
        done[r$chunk] <- outcome
        next
      }
      dead_worker <- dead_worker || inherits(outcome, "FutureError")
      if (length(r$chunk) > 1L) {
        queue <- c(as.list(r$chunk), queue)
        next
      }
      j <- r$chunk
      finished_row <- if (is.null(task$folder)) NULL else
        finished_record(task$folder, jobs$stem[[j]], jobs$input[[j]])
      done[[j]] <- if (is.null(finished_row)) lost_job(outcome, jobs, j, task, progress) else
        list(row = finished_row)
    }
    running <- running[-finished]
    changed <- proc.time()[["elapsed"]]
    if (dead_worker && length(running) == 0L) {
      restart_workers()
      dead_worker <- FALSE
    }
  }
  done
}

# The chunks of images `todo`, in order. With `chunk_size` given, chunks of
# that size. Else, on a plan of one worker, one chunk; on a plan of
# unlimited workers (a scheduler's jobs), one image per chunk; and on `n`
# workers, guided: a first round of `n` large chunks holding about three
# quarters of the images, then rounds of `n` chunks that each hold about
# half of what is left, down to single images. Every chunk costs a future
# (milliseconds of this session's time, a wait for the worker), so few
# large chunks go first; the small ones at the end go to whichever workers
# finish first, so that no worker still has several images to go while the
# others stand idle.
chunk_queue <- function(todo, chunk_size, workers) {
  sizes <- chunk_sizes(length(todo), chunk_size, workers)
  unname(split(todo, rep.int(seq_along(sizes), sizes)))
}

chunk_sizes <- function(count, chunk_size, workers) {
  count <- as.integer(count)
  if (count == 0L) return(integer(0))
  if (is.null(chunk_size)) {
    if (workers <= 1) return(count)
    if (!is.finite(workers)) chunk_size <- 1L
  }
  if (!is.null(chunk_size)) {
    chunk_size <- as.integer(chunk_size)
    full <- count %/% chunk_size
    return(c(rep(chunk_size, full), if (count > full * chunk_size) count - full * chunk_size))
  }
  workers <- min(workers, count)
  sizes <- integer(0)
  left <- count
  share <- 1.3
  while (left > 0L) {
    # At least a round of single images is left for the end.
    size <- max(1L, min(ceiling(left / (share * workers)), (left - workers) %/% workers))
    size <- as.integer(size)
    this_round <- rep(size, min(workers, left %/% size))
    if (sum(this_round) < left && length(this_round) < workers) {
      this_round <- c(this_round, left - sum(this_round))
    }
    sizes <- c(sizes, this_round)
    left <- left - sum(this_round)
    share <- 2
  }
  sizes
}

# Under a cluster plan (multisession, cluster) a worker that died stays in
# the pool and fails every future sent to it. Setting the user's own plan
# again starts a full set of workers, once no future is running.
restart_workers <- function() {
  if (!inherits(future::plan("next"), "cluster")) return(invisible(FALSE))
  warning(batch_condition(
    "A worker process died; the workers of the current future plan were started again.",
    c("vasko_warning_worker", "vasko_warning", "warning")))
  strategies <- future::plan("list")
  future::plan(strategies)
  invisible(TRUE)
}

chunk_resolved <- function(f) {
  if (inherits(f, "error")) return(TRUE)
  # A cluster future waits for its worker up to a timeout: poll without waiting.
  tryCatch(future::resolved(f, timeout = 0), error = function(e) TRUE)
}

# The future's expression with its globals and packages, found once: only
# the images (`vasko_work`) change from chunk to chunk, and searching `fun`
# for the globals it needs takes longer than a small image. The globals of
# `fun` join these in one environment, so these carry names that a
# user's closure (one calling a `fun` of its own, say) does not use.
chunk_template <- function(fun, args, task, progress) {
  expr <- quote(utils::getFromNamespace("process_chunk", "vasko")(
    vasko_work, vasko_fun, vasko_args, vasko_task, vasko_progress))
  globals <- list(vasko_work = list(), vasko_fun = fun, vasko_args = args, vasko_task = task,
                  vasko_progress = progress)
  # A package's function by name, with plain arguments and no function of
  # the user's to measure: these are all the globals. The workers load
  # vasko's namespace themselves; another package is attached, as its
  # functions may count on the packages it depends on being attached too.
  plain <- inherits(fun, "vasko_function_reference") && !is.function(task$measure) &&
    all(vapply(args, function(a) is.null(a) || (is.atomic(a) && !is.object(a)), logical(1)))
  if (plain) return(list(expr = expr, globals = globals, packages = setdiff(fun$package, "vasko")))
  vasko_work <- list()
  vasko_fun <- fun
  vasko_args <- args
  vasko_task <- task
  vasko_progress <- progress
  template <- future::getGlobalsAndPackages(expr, envir = environment())
  if (inherits(fun, "vasko_function_reference")) {
    template$packages <- unique(c(template$packages, fun$package))
  }
  template$packages <- unique(c("vasko", template$packages))
  template
}

launch_chunk <- function(chunk, jobs, seeds, template) {
  work <- lapply(chunk, function(j) {
    list(source = jobs$source[[j]], name = jobs$name[[j]], input = jobs$input[[j]],
         stem = jobs$stem[[j]], seed = seeds[[j]], written = jobs$written[[j]])
  })
  globals <- template$globals
  globals$vasko_work <- work
  tryCatch(
    future::future(template$expr, substitute = FALSE, globals = globals,
                   packages = template$packages, seed = work[[1]]$seed,
                   label = sprintf("vasko-%s", jobs$stem[[chunk[[1]]]])),
    error = function(e) e
  )
}

chunk_value <- function(f) {
  if (inherits(f, "error")) return(f)
  tryCatch(future::value(f), error = function(e) e)
}

# The row of an image whose worker never reported back.
lost_job <- function(error, jobs, j, task, progress) {
  message <- conditionMessage(error)
  if (inherits(error, "FutureError")) {
    # future adds the sizes of the data sent, which say nothing about the cause.
    message <- paste0("the R process working on this image stopped: ",
                      sub(" The total size of the .*$", "", message))
  }
  row <- list(status = "error", message = message,
              seconds = NA_real_, output = NA_character_)
  if (!is.null(task$folder)) {
    tryCatch(write_record(task$folder, jobs$stem[[j]], jobs$input[[j]], row, jobs$written[[j]]),
             vasko_error_file = function(e) {
               row$message <<- paste0(row$message, "; and its record: ", conditionMessage(e))
             })
  }
  progress()
  list(row = row, result = simpleError(row$message))
}

# The row of an image a worker left because the run was stopped under it.
cancelled_job <- function() {
  row <- list(status = "error", message = paste(
    "not processed: the run's lock in the output folder's .records was removed while it ran"),
    seconds = NA_real_, output = NA_character_)
  list(row = row, result = simpleError(row$message))
}

# Timing ---------------------------------------------------------------------

# With the environment variable VASKO_BATCH_LOG naming a file, run_jobs()
# appends to it one line per event: this session's launches, polls and
# collections of each chunk's future, and the times the worker reported
# (its start of the chunk, the end of each image, its end), all as seconds
# of the system clock, which the workers on this machine share.
batch_log_open <- function() {
  file <- Sys.getenv("VASKO_BATCH_LOG")
  if (!nzchar(file)) return(NULL)
  log <- new.env(parent = emptyenv())
  log$file <- file
  log$lines <- sprintf("%.6f main start 0", as.numeric(Sys.time()))
  log
}

batch_log <- function(log, event, chunk, worker = NULL) {
  if (is.null(log)) return(invisible())
  now <- as.numeric(Sys.time())
  id <- chunk[[1]]
  line <- sprintf("%.6f main %s %d", now, event, id)
  if (length(worker) > 0L) {
    pid <- worker[["pid"]]
    worker <- worker[names(worker) != "pid"]
    line <- c(line, sprintf("%.6f worker%d %s %d", worker, as.integer(pid), names(worker), id))
  }
  log$lines <- c(log$lines, line)
  invisible()
}

# A log that cannot be written costs a warning, never the batch's results.
batch_log_close <- function(log) {
  if (is.null(log)) return(invisible())
  tryCatch(
    suppressWarnings(cat(log$lines, sprintf("%.6f main end 0", as.numeric(Sys.time())),
                         file = log$file, sep = "\n", append = TRUE)),
    error = function(e) {
      warning(batch_condition(
        sprintf("The batch log VASKO_BATCH_LOG could not be written: %s (%s).", log$file,
                conditionMessage(e)),
        c("vasko_warning_file", "vasko_warning", "warning")))
    })
  invisible()
}

# Work (in the workers) -----------------------------------------------------

# Between images, a worker stops if the run was stopped (the call ended or
# was interrupted) and keeps the lock fresh for runs on other machines.
process_chunk <- function(work, fun, args, task, progress) {
  times <- if (isTRUE(task$log)) c(begin = as.numeric(Sys.time())) else NULL
  fun <- resolve_function(fun)
  if (identical(task$measure, "standard")) task$measure <- measure_result
  out <- vector("list", length(work))
  touched <- proc.time()[["elapsed"]]
  for (k in seq_along(work)) {
    if (run_cancelled(task$lock)) break
    if (proc.time()[["elapsed"]] - touched > 60) {
      touch_lock(task$lock)
      touched <- proc.time()[["elapsed"]]
    }
    out[[k]] <- process_image(work[[k]], fun, args, task, progress)
    if (!is.null(times)) times[[sprintf("image_%d", k)]] <- as.numeric(Sys.time())
    if (isTRUE(out[[k]]$cancelled)) break
  }
  cancelled <- vapply(out, is.null, logical(1))
  out[cancelled] <- list(list(cancelled = TRUE))
  if (!is.null(times)) attr(out, "vasko_log") <- c(times, end = as.numeric(Sys.time()),
                                                   pid = Sys.getpid())
  out
}

process_image <- function(job, fun, args, task, progress) {
  started <- proc.time()[["elapsed"]]
  assign(".Random.seed", job$seed, envir = globalenv())
  result <- NULL
  staged <- NULL
  cancelled <- FALSE
  row <- withCallingHandlers(
    tryCatch({
      image <- load_image(job$source, task$threshold, task$invert)
      result <- do.call(fun, c(list(image), args))
      measures <- if (is.null(task$measure)) list() else check_measures(task$measure(result, image))
      file <- NA_character_
      if (!is.null(task$folder)) {
        staged <- stage_result(result, task$folder, job$stem, task$lock)
        file <- basename(staged$target)
        result <- NULL
      }
      c(list(status = "ok", message = NA_character_), measures, list(output = file))
    }, vasko_cancelled = function(e) {
      cancelled <<- TRUE
      NULL
    }, error = function(e) {
      result <<- e
      list(status = "error", message = conditionMessage(e), output = NA_character_)
    }),
    warning = function(w) {
      w$message <- sprintf("%s: %s", job$name, conditionMessage(w))
      w$call <- NULL
      warning(w)
      invokeRestart("muffleWarning")
    }
  )
  if (cancelled || run_cancelled(task$lock)) {
    discard_file(staged)
    return(list(cancelled = TRUE))
  }
  row$seconds <- proc.time()[["elapsed"]] - started
  if (!is.null(task$folder)) {
    row <- file_result(row, job, staged, task$folder)
    result <- NULL
  }
  progress()
  if (isTRUE(task$compact)) result <- compact_mask(result)
  list(row = row, result = result)
}

# Writes the record, then renames the staged result into place: a result
# file is never there without a record that names it as vasko's. A result
# or record that cannot be written whole makes the image's row an error.
file_result <- function(row, job, staged, folder) {
  files <- job$written
  bytes <- NA_real_
  if (!is.null(staged)) {
    files <- c(files, row$output)
    bytes <- staged$bytes
  }
  failed <- function(e) {
    discard_file(staged)
    staged <<- NULL
    row$message <<- if (identical(row$status, "error")) {
      paste0(row$message, "; and its record: ", conditionMessage(e))
    } else {
      conditionMessage(e)
    }
    row$status <<- "error"
    row$output <<- NA_character_
  }
  tryCatch(write_record(folder, job$stem, job$input, row, files, bytes), error = failed)
  if (!is.null(staged)) {
    tryCatch(commit_file(staged), error = function(e) {
      failed(e)
      # Not to be trusted by a rerun: the record said "ok".
      try(write_record(folder, job$stem, job$input, row, files), silent = TRUE)
    })
  }
  row
}
