# The connected medial axis next to scikit-image's medial_axis, image by
# image in the same minute, since the load of a shared machine changes:
#
#   R_LIBS=LIB Rscript bench/medial_axis.R IMAGE_DIR [SIDES] [RUNS]
#
# IMAGE_DIR holds the images of make_images.py; SIDES are the square sizes
# to time ("2048,4096" by default); the peer runs on the first only. Each
# vasko call is timed on its own after gc() (the collection of earlier
# results is not the routine's cost), median of RUNS (15) calls; each
# scikit-image call likewise with time.perf_counter(), median of 3. Prints
# a markdown table with the ratio and the growth from the first side to the
# next, and the load average before and after.
suppressPackageStartupMessages(library(vasko))
args <- commandArgs(trailingOnly = TRUE)
image_dir <- args[1]
sides <- if (length(args) >= 2) as.integer(strsplit(args[2], ",")[[1]]) else c(2048L, 4096L)
runs <- if (length(args) >= 3) as.integer(args[3]) else 15L
families <- c("blobs", "strokes", "solid", "noise")

image_file <- function(family, side) file.path(image_dir, sprintf("%s_%dx%d.i32", family, side, side))
read_image <- function(family, side) {
  values <- readBin(image_file(family, side), "integer", n = side * side, size = 4, endian = "little")
  dim(values) <- c(side, side)
  values
}
vasko_ms <- function(image) {
  times <- vapply(seq_len(runs), function(i) {
    axis <- NULL
    gc()
    start <- Sys.time()
    axis <- medial_axis(image)
    as.numeric(Sys.time() - start, units = "secs")
  }, numeric(1))
  1000 * stats::median(times)
}
skimage_ms <- function(family, side) {
  script <- sprintf(paste(
    "import time, numpy as np",
    "from skimage import morphology",
    "img = np.fromfile('%s', dtype='<i4').reshape(%d, %d).T != 0",
    "times = []",
    "for i in range(3):",
    "    start = time.perf_counter()",
    "    morphology.medial_axis(img, return_distance=True)",
    "    times.append(time.perf_counter() - start)",
    "print(1000 * sorted(times)[1])", sep = "\n"), image_file(family, side), side, side)
  as.numeric(system2("/usr/bin/python3", c("-c", shQuote(script)), stdout = TRUE))
}
load <- function() readLines("/proc/loadavg")

cat("load before:", load(), "\n\n")
cat("| image | vasko ms | skimage ms | ratio |", if (length(sides) > 1) "growth |", "\n")
cat("|---|---|---|---|", if (length(sides) > 1) "---|", "\n")
for (family in families) {
  ms <- vapply(sides, function(side) vasko_ms(read_image(family, side)), numeric(1))
  peer <- skimage_ms(family, sides[1])
  cat(sprintf("| %s_%dx%d | %.1f | %.0f | %.3f |", family, sides[1], sides[1], ms[1], peer, ms[1] / peer),
      if (length(sides) > 1) sprintf("%.2f (%.0f ms at %d) |", ms[2] / ms[1], ms[2], sides[2]), "\n")
}
cat("\nload after:", load(), "\n")
