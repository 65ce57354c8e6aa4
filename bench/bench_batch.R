# How process_images() scales with the workers of a multisession plan, and
# what it costs per image against a plain lapply().
#
# 48 images of 1024 x 1024 (smooth random blobs, a different one each),
# thinned with Guo-Hall, in three set-ups:
# * memory: a list of matrices, results returned in a list, no measuring;
# * files: a folder of PNG files read in the workers, results written to an
#   output folder with the summary table, no measuring;
# * measured: files, with the standard measurements.
# Each timing is the median of `runs` runs, after one warm-up run that starts
# the workers. Writes a Markdown table to bench/results/batch.md (or the
# file given as second argument).
#
# Run by hand from the repository root with vasko installed:
#   Rscript bench/bench_batch.R [runs] [result file]
#
# Two more modes print a Markdown table (append it to bench/results/batch.md):
#   Rscript bench/bench_batch.R backends [rounds]
# times the files and measured set-ups on 1 / 2 / 4 / 8 workers under three
# backends, each run in a fresh R process, backends and worker counts
# interleaved round by round: multisession with the future found first on
# the library path, multisession and future.mirai's mirai_multisession with
# the future and future.mirai of the library VASKO_BENCH_CRAN_LIB (a second
# library, so that the first can keep an older future). The library paths go
# to the workers through R_LIBS, which must name vasko's library.
#   Rscript bench/bench_batch.R overhead [rounds]
# times, in this session on the sequential plan, process_images() against
# the plain loop doing the same work, and the standard measurements against
# skeleton_graph() alone, interleaved.
#   Rscript bench/bench_batch.R trace [runs] [workers] [multisession|mirai]
# runs the measured set-up with VASKO_BATCH_LOG set and prints, per chunk,
# where its time went: this session launching its future, the wait until
# the worker starts it, the worker's work, the wait until this session sees
# it done, collecting it; then the run's start (until the last worker
# began), its tail (from the first worker left without work to the end)
# and how busy the workers were.
library(vasko)

arguments <- commandArgs(TRUE)
mode <- if (length(arguments) > 0 && arguments[[1]] %in% c("backends", "worker", "overhead", "trace")) {
  arguments[[1]]
} else {
  "plan"
}
if (mode != "plan") arguments <- arguments[-1]
runs <- if (length(arguments) > 0) as.integer(arguments[[1]]) else 3L
result_file <- if (length(arguments) > 1) arguments[[2]] else "bench/results/batch.md"
workers <- c(1L, 2L, 4L)
count <- 48L
size <- 1024L

# Bilinear upsampling of a coarse random field, cut at its median: blobs of
# a few tens of pixels across, like cells or grains.
blob_image <- function(seed, size, coarse = 24L) {
  set.seed(seed)
  field <- matrix(stats::rnorm(coarse^2), coarse)
  weights <- function(n) {
    at <- seq(1, coarse, length.out = n)
    low <- pmin(floor(at), coarse - 1L)
    w <- matrix(0, n, coarse)
    w[cbind(seq_len(n), low)] <- 1 - (at - low)
    w[cbind(seq_len(n), low + 1L)] <- at - low
    w
  }
  smooth <- weights(size) %*% field %*% t(weights(size))
  image <- matrix(as.integer(smooth > stats::median(smooth)), size, size)
  image[c(1, size), ] <- 0L
  image[, c(1, size)] <- 0L
  image
}

# The worker mode gets the folder of PNG files from the backends mode.
folder <- Sys.getenv("VASKO_BENCH_FOLDER")
if (mode == "worker") {
  files <- file.path(folder, sprintf("blobs_%02d.png", seq_len(count)))
} else {
  images <- lapply(seq_len(count), blob_image, size = size)
  folder <- tempfile("bench-batch")
  dir.create(folder)
  files <- file.path(folder, sprintf("blobs_%02d.png", seq_len(count)))
  for (k in seq_len(count)) png::writePNG(images[[k]] + 0, files[[k]])
}

median_seconds <- function(run) {
  run()  # warm-up: starts the workers, loads vasko in them
  stats::median(replicate(runs, system.time(run())[["elapsed"]]))
}
memory_run <- function() process_images(images, method = "guo_hall", measure = FALSE)
# The seconds the images took inside the workers, summed, in the last run:
# against the elapsed time it tells a busy but slowed-down worker (a loaded
# machine) from an idle one (overhead).
image_seconds <- NA_real_
files_run <- function(measure = FALSE) {
  output <- tempfile("bench-out")
  on.exit(unlink(output, recursive = TRUE))
  summary <- process_images(folder, method = "guo_hall", output = output, measure = measure)
  stopifnot(all(summary$status == "ok"))
  image_seconds <<- sum(summary$seconds)
}
measured_run <- function() files_run(measure = TRUE)

plain_loop <- function(measure) {
  output <- tempfile("bench-plain")
  dir.create(output)
  on.exit(unlink(output, recursive = TRUE))
  for (file in files) {
    skeleton <- thin(read_binary(file), method = "guo_hall")
    if (measure) skeleton_graph(skeleton)
    png::writePNG(skeleton + 0, file.path(output, basename(file)))
  }
}

# One backend and worker count, in a fresh process: prints one line of
# seconds (files, measured) and the workers' busy share in the files runs.
if (mode == "worker") {
  backend <- arguments[[2]]
  worker_count <- as.integer(arguments[[3]])
  options(socketOptions = "no-delay")
  if (backend == "mirai") {
    future::plan(future.mirai::mirai_multisession, workers = worker_count)
  } else {
    future::plan(future::multisession, workers = worker_count)
  }
  files_seconds <- median_seconds(files_run)
  busy <- image_seconds / (files_seconds * worker_count)
  measured_seconds <- median_seconds(measured_run)
  future::plan(future::sequential)
  cat(sprintf("RESULT %s %s %.4f %.4f %.3f\n", backend, packageVersion("future"), files_seconds,
              measured_seconds, busy))
  quit(save = "no")
}

if (mode == "backends") {
  rounds <- runs
  cran_library <- Sys.getenv("VASKO_BENCH_CRAN_LIB")
  if (!nzchar(cran_library)) stop("Set VASKO_BENCH_CRAN_LIB to the library of the newer future.")
  own_libraries <- Sys.getenv("R_LIBS")
  backends <- list(multisession_old = own_libraries,
                   multisession = paste(own_libraries, cran_library, sep = ":"),
                   mirai = paste(own_libraries, cran_library, sep = ":"))
  workers <- c(1L, 2L, 4L, 8L)
  script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
  found <- list()
  loads <- system("uptime", intern = TRUE)
  for (round in seq_len(rounds)) {
    for (w in workers) {
      for (name in names(backends)) {
        backend <- if (name == "mirai") "mirai" else "multisession"
        out <- system2("Rscript", c(script, "worker", "3", backend, w), stdout = TRUE,
                       env = c(sprintf("R_LIBS=%s", backends[[name]]), sprintf("VASKO_BENCH_FOLDER=%s", folder)))
        line <- strsplit(grep("^RESULT", out, value = TRUE), " ")[[1]]
        found[[length(found) + 1L]] <- data.frame(backend = name, future = line[[3]], workers = w,
                                                  files = as.numeric(line[[4]]),
                                                  measured = as.numeric(line[[5]]),
                                                  busy = as.numeric(line[[6]]))
        cat(sprintf("round %d, %s, %d workers: %s s / %s s\n", round, name, w, line[[4]], line[[5]]))
      }
    }
    loads <- c(loads, system("uptime", intern = TRUE))
  }
  found <- do.call(rbind, found)
  medians <- aggregate(cbind(files, measured, busy) ~ backend + future + workers, found, stats::median)
  labels <- c(multisession_old = "multisession, future %s", multisession = "multisession, future %s",
              mirai = "future.mirai mirai_multisession, future %s")
  lines <- c(
    sprintf("- commit %s, %s; %d rounds, each backend and worker count a fresh R process of 3 runs",
            tryCatch(system("git rev-parse --short HEAD", intern = TRUE), error = function(e) "unknown"),
            format(Sys.time(), "%Y-%m-%d %H:%M %Z"), rounds),
    "  (median of 3 after a warm-up run), medians over the rounds; sockets no-delay.",
    sprintf("- load (uptime) before and after each round: %s",
            paste(sub(".*load average: ", "", loads), collapse = "; ")),
    "",
    "| backend | set-up | 1 / 2 / 4 / 8 workers (s) | speed-up at 2 / 4 / 8 | workers busy at 1 / 2 / 4 / 8 |",
    "|---|---|---|---|---|")
  for (name in names(backends)) {
    rows <- medians[medians$backend == name, ]
    rows <- rows[order(rows$workers), ]
    for (setup in c("files", "measured")) {
      lines <- c(lines, sprintf("| %s | %s | %s | %s | %s |", sprintf(labels[[name]], rows$future[[1]]),
                                setup, paste(sprintf("%.2f", rows[[setup]]), collapse = " / "),
                                paste(sprintf("%.2f", rows[[setup]][[1]] / rows[[setup]][-1]), collapse = " / "),
                                if (setup == "files") paste(sprintf("%.0f %%", 100 * rows$busy), collapse = " / ") else ""))
    }
  }
  cat(lines, sep = "\n")
  quit(save = "no")
}

if (mode == "trace") {
  worker_count <- if (length(arguments) > 1) as.integer(arguments[[2]]) else 4L
  backend <- if (length(arguments) > 2) arguments[[3]] else "multisession"
  options(socketOptions = "no-delay")
  if (backend == "mirai") {
    future::plan(future.mirai::mirai_multisession, workers = worker_count)
  } else {
    future::plan(future::multisession, workers = worker_count)
  }
  measured_run()
  for (run in seq_len(runs)) {
    log <- tempfile("batch-log", fileext = ".txt")
    Sys.setenv(VASKO_BATCH_LOG = log)
    started <- as.numeric(Sys.time())
    measured_run()
    total <- as.numeric(Sys.time()) - started
    Sys.unsetenv("VASKO_BATCH_LOG")
    events <- utils::read.table(log, col.names = c("time", "who", "event", "chunk"))
    events$time <- 1000 * (events$time - started)
    at <- function(event, who = "main") {
      rows <- events[events$event == event & grepl(who, events$who), ]
      stats::setNames(rows$time, rows$chunk)
    }
    launch <- at("launch")
    chunks <- names(launch)
    worker_rows <- events[events$who != "main" & events$event == "end", ]
    chunk_table <- data.frame(
      chunk = as.integer(chunks), images = NA_integer_, launch = launch,
      launching = at("launched")[chunks] - launch,
      to_worker = at("begin", "worker")[chunks] - at("launched")[chunks],
      work = at("end", "worker")[chunks] - at("begin", "worker")[chunks],
      to_session = at("resolved")[chunks] - at("end", "worker")[chunks],
      collecting = at("collected")[chunks] - at("resolved")[chunks],
      worker = worker_rows$who[match(chunks, worker_rows$chunk)])
    images <- events[grepl("^image_", events$event), ]
    chunk_table$images <- as.integer(table(factor(images$chunk, levels = chunks)))
    last_begin <- max(tapply(at("begin", "worker")[chunks], chunk_table$worker, min))
    ends <- tapply(at("end", "worker")[chunks], chunk_table$worker, max)
    cat(sprintf(paste("\n%s, %d workers, run %d: %.0f ms; %.0f ms before the first launch;",
                      "the last worker began at %.0f ms; workers ran out of work from %.0f ms;",
                      "busy %.0f %%; load %s\n"),
                backend, worker_count, run, 1000 * total, min(launch), last_begin, min(ends),
                100 * sum(chunk_table$work) / (1000 * total * worker_count),
                sub(".*load average: ", "", system("uptime", intern = TRUE))))
    print(format(chunk_table, digits = 2), row.names = FALSE)
  }
  future::plan(future::sequential)
  quit(save = "no")
}

# The package's own time: process_images() against the plain loop, and the
# standard measurements against skeleton_graph(), interleaved round by
# round so that a load that comes and goes falls on both.
if (mode == "overhead") {
  rounds <- runs
  future::plan(future::sequential)
  skeletons <- lapply(images, thin, method = "guo_hall")
  measure_standard <- utils::getFromNamespace("measure_result", "vasko")
  timed <- list(
    plain_files = function() plain_loop(FALSE),
    process_files = function() files_run(FALSE),
    plain_measured = function() plain_loop(TRUE),
    process_measured = function() files_run(TRUE),
    skeleton_graph = function() for (k in seq_len(count)) skeleton_graph(skeletons[[k]]),
    measurements = function() for (k in seq_len(count)) measure_standard(skeletons[[k]], images[[k]]))
  for (run in timed) run()
  seconds <- matrix(NA_real_, rounds, length(timed), dimnames = list(NULL, names(timed)))
  for (round in seq_len(rounds)) {
    for (name in names(timed)) seconds[round, name] <- system.time(timed[[name]]())[["elapsed"]]
  }
  ms <- 1000 * apply(seconds, 2, stats::median) / count
  lines <- c(
    sprintf("- commit %s, %s; sequential plan, median of %d interleaved rounds; load: %s",
            tryCatch(system("git rev-parse --short HEAD", intern = TRUE), error = function(e) "unknown"),
            format(Sys.time(), "%Y-%m-%d %H:%M %Z"), rounds,
            sub(".*load average: ", "", system("uptime", intern = TRUE))),
    "",
    "| per image (ms) | plain loop | process_images() | the package's own |",
    "|---|---|---|---|",
    sprintf("| files | %.1f | %.1f | %.1f |", ms[["plain_files"]], ms[["process_files"]],
            ms[["process_files"]] - ms[["plain_files"]]),
    sprintf("| measured | %.1f | %.1f | %.1f |", ms[["plain_measured"]], ms[["process_measured"]],
            ms[["process_measured"]] - ms[["plain_measured"]]),
    "",
    sprintf("Per skeleton of 1024 x 1024: skeleton_graph() %.2f ms, the standard measurements (with the image's count) %.2f ms.",
            ms[["skeleton_graph"]], ms[["measurements"]]))
  cat(lines, sep = "\n")
  quit(save = "no")
}

plain_memory <- median_seconds(function() lapply(images, thin, method = "guo_hall"))
plain_files <- median_seconds(function() plain_loop(FALSE))
plain_measured <- median_seconds(function() plain_loop(TRUE))

future::plan(future::sequential)
sequential <- c(memory = median_seconds(memory_run), files = median_seconds(files_run))
sequential_image_ms <- 1000 * image_seconds / count
sequential[["measured"]] <- median_seconds(measured_run)
# Multisession workers as future 1.31 starts them talk over sockets that wait
# for the other side's acknowledgement before sending a short message (some
# 40 ms per future on Linux) unless `options(socketOptions = "no-delay")` is
# set before the plan: both are timed.
timings <- expand.grid(workers = workers, sockets = c("default", "no-delay"),
                       stringsAsFactors = FALSE)
timings[c("memory", "files", "measured", "image_ms")] <- NA_real_
for (k in seq_len(nrow(timings))) {
  options(socketOptions = if (timings$sockets[[k]] == "no-delay") "no-delay" else NULL)
  future::plan(future::multisession, workers = timings$workers[[k]])
  timings$memory[[k]] <- median_seconds(memory_run)
  timings$files[[k]] <- median_seconds(files_run)
  timings$image_ms[[k]] <- 1000 * image_seconds / count
  timings$measured[[k]] <- median_seconds(measured_run)
  cat(sprintf("%d workers, %s sockets: memory %.2f s, files %.2f s, measured %.2f s\n",
              timings$workers[[k]], timings$sockets[[k]], timings$memory[[k]], timings$files[[k]],
              timings$measured[[k]]))
}
options(socketOptions = NULL)
future::plan(future::sequential)

commit <- tryCatch(system("git rev-parse --short HEAD", intern = TRUE), error = function(e) "unknown")
cpu <- tryCatch(sub(".*: ", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[[1]]),
                error = function(e) "unknown")
load <- tryCatch(system("uptime", intern = TRUE), error = function(e) "unknown")
ms_per_image <- function(seconds) sprintf("%.1f", 1000 * seconds / count)
# Against 1 worker with the same sockets.
speed_up <- function(x) {
  sprintf("%.2f", ave(x, timings$sockets, FUN = function(v) v[[1]]) / x)
}
label <- sprintf("multisession, %d worker%s, %s sockets", timings$workers,
                 ifelse(timings$workers == 1, "", "s"), timings$sockets)
lines <- c(
  "# process_images() on a multisession plan",
  "",
  sprintf("- commit: %s", commit),
  sprintf("- date: %s", format(Sys.time(), "%Y-%m-%d %H:%M %Z")),
  sprintf("- machine: %s, %d cores, %s; R %s, future %s", cpu, parallel::detectCores(),
          Sys.info()[["sysname"]], getRversion(), packageVersion("future")),
  sprintf("- load at the end: %s", trimws(load)),
  sprintf("- %d images of %d x %d (random blobs), thinned with Guo-Hall; median of %d runs", count,
          size, size, runs),
  "",
  "*memory*: a list of matrices, results returned, not measured. *files*: PNG files read in the",
  "workers, skeletons written to an output folder as PNG, with summary.csv, not measured.",
  "*measured*: files, with the standard measurements. The plain loops do the same work with",
  "lapply() / for in this session (measured: skeleton_graph() of each skeleton).",
  "",
  "| run | memory (s) | speed-up | files (s) | speed-up | measured (s) | speed-up |",
  "|---|---|---|---|---|---|---|",
  sprintf("| plain loop | %.2f | | %.2f | | %.2f | |", plain_memory, plain_files, plain_measured),
  sprintf("| sequential plan | %.2f | | %.2f | | %.2f | |", sequential[["memory"]],
          sequential[["files"]], sequential[["measured"]]),
  sprintf("| %s | %.2f | %s | %.2f | %s | %.2f | %s |", label, timings$memory, speed_up(timings$memory),
          timings$files, speed_up(timings$files), timings$measured, speed_up(timings$measured)),
  "",
  "Speed-ups of the multisession rows are against the same plan with 1 worker and the same sockets.",
  "",
  "The package's own time per image (ms), against the plain loop doing the same work:",
  "",
  "| run | memory | files | measured |",
  "|---|---|---|---|",
  sprintf("| sequential plan | %s | %s | %s |", ms_per_image(sequential[["memory"]] - plain_memory),
          ms_per_image(sequential[["files"]] - plain_files),
          ms_per_image(sequential[["measured"]] - plain_measured)),
  sprintf("| %s | %s | %s | %s |", label[timings$workers == 1],
          ms_per_image(timings$memory[timings$workers == 1] - plain_memory),
          ms_per_image(timings$files[timings$workers == 1] - plain_files),
          ms_per_image(timings$measured[timings$workers == 1] - plain_measured)),
  "",
  sprintf(paste("Measuring, per image: %s ms in process_images() (sequential, measured - files),",
                "%s ms for skeleton_graph() alone (plain loops)."),
          ms_per_image(sequential[["measured"]] - sequential[["files"]]),
          ms_per_image(plain_measured - plain_files)),
  "",
  "Files, inside the workers (last run): the mean time per image, and how busy the workers were",
  "(the images' summed seconds over elapsed time x workers).",
  "",
  "| run | ms per image | workers busy |",
  "|---|---|---|",
  sprintf("| sequential plan | %.0f | |", sequential_image_ms),
  sprintf("| %s | %.0f | %.0f %% |", label, timings$image_ms,
          100 * timings$image_ms * count / 1000 / (timings$files * timings$workers))
)
dir.create(dirname(result_file), showWarnings = FALSE, recursive = TRUE)
writeLines(lines, result_file)
cat(lines, sep = "\n")
