# The nearest background voxel of every voxel (the feature transform) of
# volumes, one thread, beside the exact EDT of the same volumes and scipy's
# distance_transform_edt(return_indices = TRUE).
#
# Usage: /usr/bin/python3 bench/volume_nearest.py DIR 256,512   (volumes, scipy's times)
#        Rscript bench/volume_nearest.R DIR [LIB]
#        Rscript bench/volume_nearest.R DIR LIB memory SHAPE N TYPE   (one call's peak memory)
# Prints a markdown table: medians of 5 calls (3 at 512^3) of
# nearest_background_3d_cpp() on the integer volume and on the raw one, of
# euclidean_distance_3d_cpp() on the integer volume, scipy's median from
# DIR/scipy_nearest.tsv; at 256^3, whether the distances measured from the
# voxels returned equal the EDT bit for bit, and in how many voxels scipy
# returns another voxel (and whether each is equally near).
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
if (length(args) > 1) .libPaths(c(args[2], .libPaths()))
library(vasko)
spacings <- list("1-1-1" = c(1, 1, 1), "4-1-1" = c(4, 1, 1))
load_volume <- function(shape, n, type) {
  bytes <- readBin(file.path(dir, sprintf("%s_%d.u8", shape, n)), "raw", n^3)
  if (type == "raw") array(bytes, c(n, n, n)) else array(as.integer(bytes), c(n, n, n))
}

if (length(args) >= 6 && args[3] == "memory") {
  # Peak resident memory of one call above the loaded volume, from
  # /proc/self/status after resetting the peak (clear_refs 5).
  status_kb <- function(field) {
    line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
    as.numeric(strsplit(trimws(sub(paste0(field, ":"), "", line)), " +")[[1]][1])
  }
  volume <- load_volume(args[4], as.integer(args[5]), args[6])
  gc()
  writeLines("5", "/proc/self/clear_refs")
  before <- status_kb("VmRSS")
  nearest <- vasko:::nearest_background_3d_cpp(volume, c(1, 1, 1))
  peak <- status_kb("VmHWM")
  result_mb <- 3 * 4 * length(volume) / 2^20
  input_mb <- as.numeric(object.size(volume)) / 2^20
  above <- (peak - before) / 1024 - result_mb
  cat(sprintf("%s %s^3 %s: input %.0f MB, result %.0f MB, peak above input + result %.1f MB (%.2f %%)\n",
              args[4], args[5], args[6], input_mb, result_mb, above,
              100 * above / (input_mb + result_mb)))
  quit(save = "no")
}

median_ms <- function(f, calls) {
  times <- numeric(calls)
  for (k in seq_len(calls)) {
    gc()
    times[k] <- system.time(out <- f())[["elapsed"]]
    rm(out)
  }
  1000 * stats::median(times)
}

scipy <- utils::read.delim(file.path(dir, "scipy_nearest.tsv"))
cat("| volume | spacing | nearest ms (int / raw) | EDT ms | nearest / EDT | scipy ms | nearest / scipy |",
    "distances = EDT | voxels where scipy differs |\n")
cat("|---|---|---|---|---|---|---|---|---|\n")
for (i in seq_len(nrow(scipy))) {
  shape <- scipy$shape[i]; n <- scipy$n[i]; name <- scipy$spacing[i]
  spacing <- spacings[[name]]
  volume <- load_volume(shape, n, "integer")
  raw_volume <- load_volume(shape, n, "raw")
  calls <- if (n <= 256) 5 else 3
  # Interleaved, so that neither routine has the machine to itself.
  nearest_ms <- edt_ms <- raw_ms <- numeric(calls)
  for (k in seq_len(calls)) {
    nearest_ms[k] <- median_ms(function() vasko:::nearest_background_3d_cpp(volume, spacing), 1)
    raw_ms[k] <- median_ms(function() vasko:::nearest_background_3d_cpp(raw_volume, spacing), 1)
    edt_ms[k] <- median_ms(function() vasko:::euclidean_distance_3d_cpp(volume, spacing), 1)
  }
  rm(raw_volume)
  same <- differ <- "not kept"
  reference <- file.path(dir, sprintf("%s_%d_%s.i4", shape, n, name))
  if (file.exists(reference)) {
    nearest <- vasko:::nearest_background_3d_cpp(volume, spacing)
    at <- arrayInd(seq_along(volume), dim(volume))
    from <- sqrt(((spacing[1] * (at[, 1] - as.vector(nearest$row)))^2 +
                    (spacing[2] * (at[, 2] - as.vector(nearest$col)))^2) +
                   (spacing[3] * (at[, 3] - as.vector(nearest$slice)))^2)
    same <- identical(from, as.vector(vasko:::euclidean_distance_3d_cpp(volume, spacing)))
    theirs <- matrix(readBin(reference, "integer", 3 * n^3, size = 4, endian = "little"), ncol = 3)
    differ <- sum(theirs[, 1] != as.vector(nearest$row) | theirs[, 2] != as.vector(nearest$col) |
                    theirs[, 3] != as.vector(nearest$slice))
    # Where they differ, scipy's voxel is as near: a tie.
    theirs_from <- sqrt(((spacing[1] * (at[, 1] - theirs[, 1]))^2 +
                           (spacing[2] * (at[, 2] - theirs[, 2]))^2) +
                          (spacing[3] * (at[, 3] - theirs[, 3]))^2)
    differ <- sprintf("%d (%s)", differ, if (identical(theirs_from, from)) "all ties" else "NOT ties")
    rm(nearest, at, from, theirs, theirs_from)
  }
  rm(volume)
  nb <- stats::median(nearest_ms); ed <- stats::median(edt_ms)
  cat(sprintf("| %s %d^3 | %s | %.0f / %.0f | %.0f | %.2f | %d | %.3f | %s | %s |\n", shape, n,
              gsub("-", ",", name), nb, stats::median(raw_ms), ed, nb / ed, scipy$ms[i],
              nb / scipy$ms[i], same, differ))
}
