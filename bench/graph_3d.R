# The skeleton graph of a volume, one thread: skeleton_graph() and
# skeleton_summary() of a tube network's centre lines at 256^3 and 512^3.
#
# Usage: Rscript bench/graph_3d.R [LIB]
# The network: random 3-D polylines (each 8 segments between random points
# of the volume), drawn one voxel thin and 26-connected (every step moves at
# most one voxel along each axis), crossing each other into junctions; the
# 256^3 network is the 512^3 one at half the size (same seed, half the
# coordinates and half as many lines, so the voxels per line stay alike).
# Prints a markdown table of medians of 5 calls, of raw (1 byte per voxel)
# and integer volumes, and the memory skeleton_graph() takes beyond the
# volume: the peak resident size during its first call less the size
# before it, in a fresh R process that only reads the volume from a file
# (`Rscript bench/graph_3d.R --memory FILE N STORAGE [LIB]`).
args <- commandArgs(trailingOnly = TRUE)
memory_run <- length(args) > 0 && args[1] == "--memory"
lib <- if (memory_run) (if (length(args) > 4) args[5] else "") else if (length(args) > 0) args[1] else ""
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
library(vasko)

polyline_network <- function(n, lines, segments = 8, seed = 1) {
  set.seed(seed)
  volume <- array(as.raw(0L), c(n, n, n))
  for (l in seq_len(lines)) {
    corners <- matrix(sample.int(n, 3 * (segments + 1), replace = TRUE), ncol = 3)
    for (s in seq_len(segments)) {
      a <- corners[s, ]
      b <- corners[s + 1, ]
      steps <- max(abs(b - a))
      t <- seq(0, 1, length.out = steps + 1)
      p <- round(outer(t, b - a) + rep(a, each = steps + 1))
      volume[p] <- as.raw(1L)
    }
  }
  volume
}

status_kb <- function(field) {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", status[startsWith(status, field)]))
}

# The memory one call takes beyond what the process holds before it: the
# peak resident size is reset (Linux's clear_refs) and read after the call.
extra_mb <- function(f) {
  gc()
  writeLines("5", "/proc/self/clear_refs")
  before <- status_kb("VmRSS")
  result <- f()
  (status_kb("VmHWM") - before) / 1024
}

if (memory_run) {
  n <- as.integer(args[3])
  volume <- readBin(args[2], "raw", n^3)
  if (args[4] == "integer") volume <- as.integer(volume)
  volume <- as_volume(array(volume, c(n, n, n)), c(1, 1, 1))
  cat(extra_mb(function() skeleton_graph(volume)), "\n")
  quit(save = "no")
}

# The extra memory in a fresh process.
fresh_extra_mb <- function(volume, n, storage) {
  file <- tempfile(fileext = ".u8")
  on.exit(unlink(file))
  writeBin(as.vector(unclass(volume)), file)
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))),
                   "--memory", file, n, storage, lib), stdout = TRUE)
  as.numeric(out[length(out)])
}

median_ms <- function(f, calls = 5) {
  times <- numeric(calls)
  for (k in seq_len(calls)) {
    gc()
    times[k] <- system.time(f())[["elapsed"]]
  }
  1000 * stats::median(times)
}

cat("| volume | storage | skeleton voxels | nodes | branches | skeleton_graph() ms | skeleton_summary() ms | both ms | input MB | extra MB of skeleton_graph() |\n")
cat("|---|---|---|---|---|---|---|---|---|---|\n")
results <- list()
for (n in c(256L, 512L)) {
  raw <- as_volume(polyline_network(n, lines = if (n == 512L) 240 else 120), c(1, 1, 1))
  for (storage in c("raw", "integer")) {
    volume <- if (storage == "raw") raw else as_volume(array(as.integer(raw), dim(raw)), c(1, 1, 1))
    extra <- fresh_extra_mb(raw, n, storage)
    graph <- skeleton_graph(volume)
    graph_ms <- median_ms(function() skeleton_graph(volume))
    summary_ms <- median_ms(function() skeleton_summary(graph))
    both_ms <- median_ms(function() skeleton_summary(skeleton_graph(volume)))
    results[[paste(n, storage)]] <- both_ms
    cat(sprintf("| tubes %d^3 | %s | %s | %s | %s | %.0f | %.0f | %.0f | %.0f | %.0f |\n", n, storage,
                format(sum(skeleton_summary(graph)$pixels), big.mark = " "),
                format(nrow(graph$nodes), big.mark = " "),
                format(nrow(graph$branches), big.mark = " "), graph_ms, summary_ms, both_ms,
                as.numeric(utils::object.size(volume)) / 2^20, extra))
    if (storage == "integer") rm(volume)
  }
}
cat(sprintf("\nGrowth 256^3 -> 512^3 (graph and summary): raw %.1f x, integer %.1f x.\n",
            results[["512 raw"]] / results[["256 raw"]],
            results[["512 integer"]] / results[["256 integer"]]))
cat(sprintf("Peak resident memory of this process: %.0f MB.\n", status_kb("VmHWM") / 1024))
