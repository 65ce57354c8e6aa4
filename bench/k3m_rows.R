# Time of thin(method = "k3m") on the benchmark images, each call timed on
# its own after gc() so that collections of earlier results do not count,
# with max_iter = 0 (set-up and result), 1 and Inf, and an R integer copy of
# the same image beside it. Run by hand after installing the package:
#   /usr/bin/python3 bench/make_images.py IMAGES
#   Rscript bench/k3m_rows.R IMAGES blobs_2048x2048,strokes_2048x2048 15
suppressPackageStartupMessages(library(vasko))
args <- commandArgs(trailingOnly = TRUE)
image_dir <- args[1]
manifest <- utils::read.delim(file.path(image_dir, "manifest.tsv"), stringsAsFactors = FALSE)
names <- if (length(args) >= 2) strsplit(args[2], ",")[[1]] else manifest$name
runs <- if (length(args) >= 3) as.integer(args[3]) else 15L

read_image <- function(row) {
  values <- readBin(row$file, "integer", n = row$nrow * row$ncol, size = 4, endian = "little")
  dim(values) <- c(row$nrow, row$ncol)
  values
}

# Median milliseconds of `runs` calls of f, each after a full collection.
time_alone <- function(f) {
  times <- vapply(seq_len(runs), function(i) {
    result <- NULL
    gc()
    start <- Sys.time()
    result <- f()
    as.numeric(Sys.time() - start, units = "secs") * 1000
  }, numeric(1))
  stats::median(times)
}

cat(sprintf("load %s\n", paste(readLines("/proc/loadavg"), collapse = " ")))
cat(sprintf("%-20s %9s %9s %9s %9s\n", "image", "copy", "iter 0", "iter 1", "all"))
for (name in names) {
  img <- read_image(manifest[manifest$name == name, ])
  copy <- time_alone(function() img + 0L)
  at <- vapply(c(0, 1, Inf), function(limit) {
    time_alone(function() thin(img, method = "k3m", max_iter = limit))
  }, numeric(1))
  cat(sprintf("%-20s %9.1f %9.1f %9.1f %9.1f\n", name, copy, at[1], at[2], at[3]))
}
