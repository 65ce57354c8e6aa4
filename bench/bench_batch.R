# How process_images() scales with the workers of a multisession plan, and
# what it costs per image against a plain lapply().
#
# 64 images of 1024 x 1024 (smooth random blobs, a different one each),
# thinned with Guo-Hall, in two set-ups:
# * memory: a list of matrices, results returned in a list, no measuring;
# * files: a folder of PNG files read in the workers, results written to an
#   output folder with the summary table (measuring is timed apart).
# Each timing is the median of `runs` runs, after one warm-up run that starts
# the workers. Writes a Markdown table to bench/results/batch.md.
#
# Run by hand from the repository root with vasko installed:
#   Rscript bench/bench_batch.R [runs]
library(vasko)

runs <- if (length(commandArgs(TRUE)) > 0) as.integer(commandArgs(TRUE)[[1]]) else 3L
workers <- c(1L, 2L, 4L, 8L)
count <- 64L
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
  image_seconds <<- sum(summary$seconds)
}

plain_memory <- median_seconds(function() lapply(images, thin, method = "guo_hall"))
plain_files <- median_seconds(function() {
  output <- tempfile("bench-plain")
  dir.create(output)
  on.exit(unlink(output, recursive = TRUE))
  for (file in files) {
    skeleton <- thin(read_binary(file), method = "guo_hall")
    png::writePNG(skeleton + 0, file.path(output, basename(file)))
  }
})

future::plan(future::sequential)
sequential <- c(memory = median_seconds(memory_run), files = median_seconds(files_run))
sequential_image_ms <- 1000 * image_seconds / count
sequential[["measured"]] <- median_seconds(function() files_run(measure = TRUE))
timings <- data.frame(workers = workers, memory = NA_real_, files = NA_real_, image_ms = NA_real_)
for (k in seq_along(workers)) {
  future::plan(future::multisession, workers = workers[[k]])
  timings$memory[[k]] <- median_seconds(memory_run)
  timings$files[[k]] <- median_seconds(files_run)
  timings$image_ms[[k]] <- 1000 * image_seconds / count
  cat(sprintf("%d workers: memory %.2f s, files %.2f s\n", workers[[k]], timings$memory[[k]],
              timings$files[[k]]))
}
future::plan(future::sequential)

commit <- tryCatch(system("git rev-parse --short HEAD", intern = TRUE), error = function(e) "unknown")
cpu <- tryCatch(sub(".*: ", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[[1]]),
                error = function(e) "unknown")
load <- tryCatch(system("uptime", intern = TRUE), error = function(e) "unknown")
ms_per_image <- function(seconds) sprintf("%.1f", 1000 * seconds / count)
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
  "*memory*: a list of matrices, results returned. *files*: PNG files read in the workers,",
  "skeletons written to an output folder as PNG, with summary.csv. Neither measures the skeletons;",
  sprintf("the standard measurements add %s ms per image (sequential plan, files).",
          ms_per_image(sequential[["measured"]] - sequential[["files"]])),
  "The plain loops do the same work with lapply() / for in this session.",
  "",
  "| run | memory (s) | speed-up | files (s) | speed-up |",
  "|---|---|---|---|---|",
  sprintf("| plain loop | %.2f | | %.2f | |", plain_memory, plain_files),
  sprintf("| sequential plan | %.2f | %.2f | %.2f | %.2f |", sequential[["memory"]],
          plain_memory / sequential[["memory"]], sequential[["files"]], plain_files / sequential[["files"]]),
  sprintf("| multisession, %d worker%s | %.2f | %.2f | %.2f | %.2f |", timings$workers,
          ifelse(timings$workers == 1, "", "s"), timings$memory,
          timings$memory[[1]] / timings$memory, timings$files, timings$files[[1]] / timings$files),
  "",
  "Speed-ups of the multisession rows are against the same plan with 1 worker.",
  "",
  "Files, inside the workers (last run): the mean time per image, and how busy the workers were",
  "(the images' summed seconds over elapsed time x workers). A busy worker whose images take",
  "longer is slowed by the machine's load; an idle one by overhead.",
  "",
  "| run | ms per image | workers busy |",
  "|---|---|---|",
  sprintf("| sequential plan | %.0f | |", sequential_image_ms),
  sprintf("| multisession, %d worker%s | %.0f | %.0f %% |", timings$workers,
          ifelse(timings$workers == 1, "", "s"), timings$image_ms,
          100 * timings$image_ms * count / 1000 / (timings$files * timings$workers)),
  "",
  "Overhead per image (ms) against the plain loop:",
  "",
  "| run | memory | files |",
  "|---|---|---|",
  sprintf("| sequential plan | %s | %s |", ms_per_image(sequential[["memory"]] - plain_memory),
          ms_per_image(sequential[["files"]] - plain_files)),
  sprintf("| multisession, 1 worker | %s | %s |", ms_per_image(timings$memory[[1]] - plain_memory),
          ms_per_image(timings$files[[1]] - plain_files))
)
dir.create("bench/results", showWarnings = FALSE, recursive = TRUE)
writeLines(lines, "bench/results/batch.md")
cat(lines, sep = "\n")
