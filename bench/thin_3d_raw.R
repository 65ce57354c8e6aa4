# thin() of the bench volumes as raw arrays (one byte a voxel, as
# skimage's uint8 input) and as integer arrays, one thread, medians; the
# raw result equals the integer one. The volumes are bench/thin_3d.py's (or
# bench/volume_edt.py's) <kind>_<n>.u8 files in DIR.
# Usage: R_LIBS=LIB Rscript bench/thin_3d_raw.R DIR
library(vasko)
dir <- commandArgs(TRUE)[[1]]
for (case in c("tubes_256", "blobs_256", "tubes_512", "blobs_512")) {
  n <- as.integer(sub(".*_", "", case))
  bytes <- readBin(file.path(dir, paste0(case, ".u8")), "raw", n^3)
  dim(bytes) <- c(n, n, n)
  ints <- array(as.integer(bytes), dim(bytes))
  timed <- function(x, k) {
    gc()
    median(replicate(k, system.time(thin(x))[["elapsed"]]))
  }
  k <- if (n == 256) 5 else 3
  raw_ms <- 1000 * timed(bytes, k)
  integer_ms <- 1000 * timed(ints, k)
  same <- identical(as.integer(thin(bytes)), as.vector(unclass(thin(ints))))
  cat(sprintf("%s raw %.0f ms, integer %.0f ms, same voxels %s\n", case, raw_ms, integer_ms, same))
}
