# City-block and chessboard distances of volumes, vasko against scipy.
# usage: OMP_NUM_THREADS=1 /usr/bin/python3 bench/volume_chamfer.py DIR
#        Rscript bench/volume_chamfer.R DIR   (vasko installed in .libPaths())
#        Rscript bench/volume_chamfer.R DIR memory METRIC   (peak memory, blobs 512^3)
#        Rscript bench/volume_chamfer.R FILE fresh N METRIC CALLS   (bench/volume_chamfer.sh)
# Median of three runs, one thread, ms; the result is a fresh double array.
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1] else file.path(tempdir(), "volumes")
library(vasko)
status_mb <- function(field) {
  line <- grep(paste0("^", field), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}
if (length(args) >= 5 && args[2] == "fresh") {
  # The first call of a fresh process, then the later ones, on a uint8 file
  # in R's order (/tmp/vasko-workflow/*.u8): ms, tab-separated.
  n <- as.integer(args[3])
  image <- array(readBin(args[1], "raw", n^3), c(n, n, n))
  times <- vapply(seq_len(as.integer(args[5])), function(i) {
    invisible(gc())
    t <- proc.time()[["elapsed"]]
    d <- vasko:::chamfer_distance_3d_cpp(image, args[4])
    1000 * (proc.time()[["elapsed"]] - t)
  }, numeric(1))
  cat(round(times), sep = "\t")
  cat("\n")
  quit(save = "no")
}
if (length(args) >= 3 && args[2] == "memory") {
  # In a fresh process: resident memory before the call against the peak after.
  n <- 512L
  image <- array(as.integer(readBin(file.path(dir, "blobs_512.raw"), "raw", n^3)), c(n, n, n))
  invisible(gc())
  before <- status_mb("VmRSS")
  d <- vasko:::chamfer_distance_3d_cpp(image, args[3])
  cat(sprintf("%s: resident before %.0f MB (input %.0f MB), peak after %.0f MB, result %.0f MB\n",
              args[3], before, 4 * n^3 / 2^20, status_mb("VmHWM"), 8 * n^3 / 2^20))
  quit(save = "no")
}
scipy <- read.delim(file.path(dir, "scipy.tsv"), header = FALSE,
                    col.names = c("volume", "n", "metric", "ms"))
rows <- list()
for (n in c(256L, 512L)) {
  for (volume in c("blobs", "tubes")) {
    image <- array(as.integer(readBin(file.path(dir, sprintf("%s_%d.raw", volume, n)), "raw",
                                      n^3)), c(n, n, n))
    for (metric in c("cityblock", "chessboard")) {
      gc()
      times <- replicate(3, {
        t <- proc.time()[["elapsed"]]
        d <- vasko:::chamfer_distance_3d_cpp(image, metric)
        rm(d)
        1000 * (proc.time()[["elapsed"]] - t)
      })
      theirs <- scipy$ms[scipy$volume == volume & scipy$n == n &
                           scipy$metric == c(cityblock = "taxicab", chessboard = "chessboard")[[metric]]]
      rows[[length(rows) + 1]] <- data.frame(volume = volume, n = n, metric = metric,
                                             vasko_ms = round(median(times)),
                                             scipy_ms = theirs,
                                             ratio = round(median(times) / theirs, 2))
      print(rows[[length(rows)]])
    }
  }
}
print(do.call(rbind, rows), row.names = FALSE)
