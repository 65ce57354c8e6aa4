# Times every registered routine on the benchmark images.
#
# Usage: Rscript bench_vasko.R IMAGE_DIR OUT_CSV
# The package is loaded from R_LIBS. Each routine gets integer input, so no
# coercion is timed; the median of several runs is reported. Peak memory is
# the growth of the process's peak resident set during one call, measured by
# resetting the kernel's high-water mark first (Linux /proc/self/clear_refs).
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "timing.R"))
args <- commandArgs(trailingOnly = TRUE)
image_dir <- args[1]
out_csv <- args[2]
suppressPackageStartupMessages(library(vasko))

manifest <- utils::read.delim(file.path(image_dir, "manifest.tsv"), stringsAsFactors = FALSE)

read_image <- function(row) {
  n <- row$nrow * row$ncol
  values <- readBin(row$file, "integer", n = n, size = 4, endian = "little")
  dim(values) <- c(row$nrow, row$ncol)
  values
}

no_limit <- .Machine$integer.max
routines <- list(
  zhang_suen = function(img) vasko:::zhang_suen_cpp(img, no_limit),
  guo_hall = function(img) vasko:::guo_hall_cpp(img, no_limit),
  hilditch = function(img) vasko:::hilditch_cpp(img, no_limit),
  k3m = function(img) vasko:::k3m_cpp(img, no_limit),
  lee = function(img) vasko:::lee_cpp(img, no_limit),
  holt = function(img) vasko:::holt_cpp(img, no_limit),
  opta = function(img) vasko:::opta_cpp(img, no_limit),
  dt_euclidean = function(img) vasko:::distance_transform_cpp(img, 0L),
  dt_cityblock = function(img) vasko:::distance_transform_cpp(img, 1L),
  dt_chessboard = function(img) vasko:::distance_transform_cpp(img, 2L),
  medial_axis = function(img) vasko:::medial_axis_cpp(img)
)

available <- vapply(names(routines), function(name) {
  probe <- matrix(0L, 3, 3)
  !inherits(try(routines[[name]](probe), silent = TRUE), "try-error")
}, logical(1))

peak_kb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE)))
}
rss_kb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmRSS", status, value = TRUE)))
}

# A routine that needed more than this on a family's smaller image is not run
# on its larger ones: the literal paths on solid blocks would take hours.
skip_after_seconds <- as.numeric(Sys.getenv("BENCH_SKIP_AFTER", "30"))
too_slow <- character(0)

results <- list()
for (i in seq_len(nrow(manifest))) {
  row <- manifest[i, ]
  img <- read_image(row)
  message(sprintf("%s", row$name))
  for (name in names(routines)) {
    key <- paste(name, row$family)
    if (!available[[name]] || key %in% too_slow) {
      results[[length(results) + 1]] <- data.frame(
        tool = "vasko", task = name, image = row$name, ms = NA_real_, peak_mb = NA_real_,
        note = if (!available[[name]]) "not implemented" else "skipped: too slow on a smaller image")
      next
    }
    invisible(gc(full = TRUE))
    base <- rss_kb()
    cat("5", file = "/proc/self/clear_refs")
    first <- system.time(out <- routines[[name]](img))[["elapsed"]]
    peak <- (peak_kb() - base) / 1024
    rm(out)
    timing <- median_runtime(function() routines[[name]](img), first)
    if (timing$median > skip_after_seconds) too_slow <- c(too_slow, key)
    message(sprintf("  %-14s %10.1f ms  peak %7.1f MB", name, 1000 * timing$median, peak))
    results[[length(results) + 1]] <- data.frame(
      tool = "vasko", task = name, image = row$name, ms = 1000 * timing$median,
      peak_mb = peak, note = "")
  }
  # The same copy-one-int32-matrix floor as the Python side, from R.
  floor_time <- median_runtime(function() img + 0L, system.time(img + 0L)[["elapsed"]])
  results[[length(results) + 1]] <- data.frame(
    tool = "R", task = "floor_copy", image = row$name, ms = 1000 * floor_time$median,
    peak_mb = NA_real_, note = "")
}
utils::write.csv(do.call(rbind, results), out_csv, row.names = FALSE)
