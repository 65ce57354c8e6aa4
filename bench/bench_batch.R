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
library(vasko)

arguments <- commandArgs(TRUE)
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

images <- lapply(seq_len(count), blob_image, size = size)
folder <- tempfile("bench-batch")
dir.create(folder)
files <- file.path(folder, sprintf("blobs_%02d.png", seq_len(count)))
for (k in seq_len(count)) png::writePNG(images[[k]] + 0, files[[k]])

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

plain_memory <- median_seconds(function() lapply(images, thin, method = "guo_hall"))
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
