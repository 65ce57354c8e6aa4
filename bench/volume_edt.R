# The exact Euclidean distance transform of volumes, one thread, against
# scipy's distance_transform_edt on the same volumes.
#
# Usage: /usr/bin/python3 bench/volume_edt.py DIR 256,512   (volumes, scipy's times)
#        Rscript bench/volume_edt.R DIR [LIB]
# Prints a markdown table: the median of 5 calls (3 at 512^3), scipy's
# median from DIR/scipy.tsv, and whether the distances equal scipy's bit for
# bit (at 256^3, where the script keeps scipy's result).
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
if (length(args) > 1) .libPaths(c(args[2], .libPaths()))
library(vasko)
spacings <- list("1-1-1" = c(1, 1, 1), "4-1-1" = c(4, 1, 1))
scipy <- utils::read.delim(file.path(dir, "scipy.tsv"))
cat("| volume | spacing | vasko ms | scipy ms | vasko / scipy | equal to scipy |\n")
cat("|---|---|---|---|---|---|\n")
for (i in seq_len(nrow(scipy))) {
  shape <- scipy$shape[i]; n <- scipy$n[i]; name <- scipy$spacing[i]
  bytes <- readBin(file.path(dir, sprintf("%s_%d.u8", shape, n)), "raw", n^3)
  volume <- array(as.integer(bytes), c(n, n, n))
  rm(bytes)
  calls <- if (n <= 256) 5 else 3
  times <- numeric(calls)
  for (k in seq_len(calls)) {
    gc()
    times[k] <- system.time(d <- vasko:::euclidean_distance_3d_cpp(volume, spacings[[name]]))[["elapsed"]]
    if (k < calls) rm(d)
  }
  reference <- file.path(dir, sprintf("%s_%d_%s.f8", shape, n, name))
  equal <- if (file.exists(reference)) {
    identical(as.vector(d), readBin(reference, "double", n^3))
  } else NA
  rm(d, volume)
  ms <- 1000 * stats::median(times)
  cat(sprintf("| %s %d^3 | %s | %.0f | %d | %.3f | %s |\n", shape, n, gsub("-", ",", name), ms,
              scipy$ms[i], ms / scipy$ms[i], if (is.na(equal)) "not kept" else equal))
}
