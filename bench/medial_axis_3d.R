# The connected medial axis of volumes, one thread, beside our exact 3-D EDT
# (which it runs inside) and scikit-image's skeletonize_3d.
#
# Usage: /usr/bin/python3 bench/medial_axis_3d.py DIR 256,512   (volumes, skimage's times)
#        Rscript bench/medial_axis_3d.R DIR [LIB]
# Prints a markdown table of medians (5 calls at 256^3, 3 at 512^3), each
# volume read as raw (1 byte per voxel), and a second table of the peak
# memory of one call in a fresh R process, above the loaded volume.
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
lib <- if (length(args) > 1) args[2] else ""
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
library(vasko)
skimage <- utils::read.delim(file.path(dir, "skimage.tsv"))

read_volume_raw <- function(shape, n) {
  bytes <- readBin(file.path(dir, sprintf("%s_%d.u8", shape, n)), "raw", n^3)
  dim(bytes) <- c(n, n, n)
  bytes
}

median_ms <- function(calls, f) {
  times <- numeric(calls)
  for (k in seq_len(calls)) {
    gc()
    times[k] <- system.time(f())[["elapsed"]]
  }
  1000 * stats::median(times)
}

# Peak resident memory of one call in a fresh process, above the process
# with the volume loaded (VmHWM after the call minus VmRSS before it).
peak_mb <- function(shape, n, call) {
  code <- sprintf(paste(
    "if (nzchar('%s')) .libPaths(c('%s', .libPaths())); library(vasko);",
    "v <- readBin('%s', 'raw', %d^3); dim(v) <- c(%d, %d, %d); %s",
    "status <- function(key) { s <- readLines('/proc/self/status');",
    "  as.numeric(gsub('[^0-9]', '', s[startsWith(s, key)])) / 1024 };",
    "before <- status('VmRSS:'); r <- %s; cat(status('VmHWM:') - before)"),
    lib, lib, file.path(dir, sprintf("%s_%d.u8", shape, n)), n, n, n, n,
    if (grepl("euclidean", call)) "v <- array(as.integer(v), dim(v)); invisible(gc());" else "",
    call)
  as.numeric(system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE))
}

rows <- list()
for (i in seq_len(nrow(skimage))) {
  shape <- skimage$shape[i]; n <- skimage$n[i]
  calls <- if (n <= 256) 5 else 3
  volume <- read_volume_raw(shape, n)
  integer_volume <- array(as.integer(volume), dim(volume))
  edt <- median_ms(calls, function() vasko:::euclidean_distance_3d_cpp(integer_volume, c(1, 1, 1)))
  rm(integer_volume)
  axis <- median_ms(calls, function() vasko:::connected_medial_axis_3d_cpp(volume, c(1, 1, 1)))
  # With a spacing the distance in units is a second transform.
  spaced <- median_ms(calls, function() vasko:::connected_medial_axis_3d_cpp(volume, c(4, 1, 1)))
  marked <- as_volume(volume)
  exported <- median_ms(calls, function() medial_axis(marked))
  voxels <- sum(vasko:::connected_medial_axis_3d_cpp(volume, c(1, 1, 1))$skeleton)
  rows[[i]] <- data.frame(shape = shape, n = n, foreground = sum(as.integer(volume)), edt = edt, axis = axis,
                          spaced = spaced, exported = exported, voxels = voxels, skimage = skimage$ms[i],
                          skimage_voxels = skimage$voxels[i])
  rm(volume, marked)
}
rows <- do.call(rbind, rows)
cat("| volume | foreground | our EDT ms | medial axis ms (compiled) | the same, spacing (4, 1, 1) | medial_axis() ms | axis ÷ EDT | skimage skeletonize_3d ms | axis ÷ skimage | axis voxels | skimage voxels |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|\n")
for (i in seq_len(nrow(rows))) with(rows[i, ], cat(sprintf(
  "| %s %d³ | %s | %.0f | %.0f | %.0f | %.0f | %.2f | %.0f | %.3f | %d | %d |\n", shape, n,
  format(foreground, big.mark = " "), edt, axis, spaced, exported, axis / edt, skimage, axis / skimage, voxels,
  skimage_voxels)))
for (shape in unique(rows$shape)) {
  at <- rows[rows$shape == shape, ]
  if (all(c(256, 512) %in% at$n)) {
    cat(sprintf("\nGrowth 256³ → 512³, %s: medial axis %.1f ×, EDT %.1f ×, skimage %.1f ×\n", shape,
                at$axis[at$n == 512] / at$axis[at$n == 256], at$edt[at$n == 512] / at$edt[at$n == 256],
                at$skimage[at$n == 512] / at$skimage[at$n == 256]))
  }
}
cat("\n| volume | peak MB, medial axis (raw in) | its result (int + double) MB | above the result | the same, spacing (4, 1, 1) | peak MB, our EDT (int in) |\n")
cat("|---|---|---|---|---|---|\n")
for (i in seq_len(nrow(rows))) {
  shape <- rows$shape[i]; n <- rows$n[i]
  result <- 12 * n^3 / 2^20
  axis_peak <- peak_mb(shape, n, "vasko:::connected_medial_axis_3d_cpp(v, c(1, 1, 1))")
  spaced_peak <- peak_mb(shape, n, "vasko:::connected_medial_axis_3d_cpp(v, c(4, 1, 1))")
  edt_peak <- peak_mb(shape, n, "vasko:::euclidean_distance_3d_cpp(v, c(1, 1, 1))")
  cat(sprintf("| %s %d³ | %.0f | %.0f | %.0f (%.0f %%) | %.0f | %.0f |\n", shape, n, axis_peak, result,
              axis_peak - result, 100 * (axis_peak - result) / result, spaced_peak, edt_peak))
}
