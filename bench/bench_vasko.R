# Times every registered routine on the benchmark images.
#
# Usage: Rscript bench_vasko.R IMAGE_DIR OUT_CSV
# The package is loaded from R_LIBS. Each routine gets integer input, so no
# coercion is timed; the median of several runs is reported. Peak memory is
# the growth of the process's peak resident set during one call, measured by
# resetting the kernel's high-water mark first (Linux /proc/self/clear_refs).
bench_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(bench_dir, "timing.R"))
source(file.path(bench_dir, "routines.R"))
args <- commandArgs(trailingOnly = TRUE)
image_dir <- args[1]
out_csv <- args[2]
suppressPackageStartupMessages(library(vasko))

manifest <- utils::read.delim(file.path(image_dir, "manifest.tsv"), stringsAsFactors = FALSE)
# routines.sh times one family at a time, each next to its peers.
only_family <- Sys.getenv("BENCH_FAMILY")
if (nzchar(only_family)) manifest <- manifest[manifest$family == only_family, ]

methods <- thinning_methods()
routines <- vasko_routines()
# Where the time of a thinning call goes, on the 2048 x 2048 images: with
# max_iter = 0 only the set-up and the result remain, with 1 the first
# iteration is added; "method|0" and "method|1" in the output.
split_routines <- c(
  stats::setNames(lapply(methods, thinning_routine, max_iter = 0), paste0(methods, "|0")),
  stats::setNames(lapply(methods, thinning_routine, max_iter = 1), paste0(methods, "|1"))
)
split_images <- "2048x2048"

available <- vapply(c(names(routines), names(split_routines)), function(name) {
  probe <- matrix(0L, 3, 3)
  f <- if (name %in% names(routines)) routines[[name]] else split_routines[[name]]
  !inherits(try(f(probe), silent = TRUE), "try-error")
}, logical(1))

peak_kb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE)))
}
rss_kb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmRSS", status, value = TRUE)))
}

# BENCH_PART=time times the routines and leaves the peak memory out;
# BENCH_PART=memory makes the one call that measures it and times nothing
# (routines.sh runs it with the allocator set to return large blocks at once).
# Unset, both.
part <- Sys.getenv("BENCH_PART", "both")
measure_time <- part %in% c("both", "time")
measure_memory <- part %in% c("both", "memory")

# A routine that needed more than this on a family's smaller image is not run
# on its larger ones: the literal paths on solid blocks would take hours.
skip_after_seconds <- as.numeric(Sys.getenv("BENCH_SKIP_AFTER", "30"))
too_slow <- character(0)

results <- list()
for (i in seq_len(nrow(manifest))) {
  row <- manifest[i, ]
  img <- read_image(row)
  message(sprintf("%s", row$name))
  here <- routines
  if (endsWith(row$name, split_images) && measure_time) here <- c(here, split_routines)
  for (name in names(here)) {
    key <- paste(name, row$family)
    if (!available[[name]] || key %in% too_slow) {
      results[[length(results) + 1]] <- data.frame(
        tool = "vasko", task = name, image = row$name, ms = NA_real_, best_ms = NA_real_,
        peak_mb = NA_real_, note = if (!available[[name]]) "not implemented" else "skipped: too slow on a smaller image")
      next
    }
    invisible(gc(full = TRUE))
    base <- rss_kb()
    cat("5", file = "/proc/self/clear_refs")
    first <- system.time(out <- here[[name]](img))[["elapsed"]]
    peak <- if (measure_memory) (peak_kb() - base) / 1024 else NA_real_
    rm(out)
    median_ms <- best_ms <- NA_real_
    if (measure_time) {
      timing <- median_runtime(function() here[[name]](img), first)
      median_ms <- 1000 * timing$median
      best_ms <- 1000 * timing$best
    }
    if (max(first, median_ms / 1000, na.rm = TRUE) > skip_after_seconds) too_slow <- c(too_slow, key)
    message(sprintf("  %-14s %10.1f ms  peak %7.1f MB", name, median_ms, peak))
    results[[length(results) + 1]] <- data.frame(
      tool = "vasko", task = name, image = row$name, ms = median_ms, best_ms = best_ms,
      peak_mb = peak, note = "")
  }
  if (!measure_time) next
  # The same copy-one-int32-matrix floor as the Python side, from R.
  floor_time <- median_runtime(function() img + 0L, system.time(img + 0L)[["elapsed"]])
  results[[length(results) + 1]] <- data.frame(
    tool = "R", task = "floor_copy", image = row$name, ms = 1000 * floor_time$median,
    best_ms = 1000 * floor_time$best, peak_mb = NA_real_, note = "")
}
utils::write.csv(do.call(rbind, results), out_csv, row.names = FALSE)
