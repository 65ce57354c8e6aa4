# thin() of the bench volumes beside scikit-image's skeletonize_3d in the
# same run, one thread: rounds that interleave the peer and each library
# given (e.g. the untouched main and a branch), each in a fresh process, so
# that the machine's noise falls on all alike. Per round and library: the
# median of 5 calls (3 at 512³) of thin() on the raw volume (one byte a
# voxel, as skimage's uint8) and on the integer one; skimage: the median of 3
# calls at 256³, one at 512³. Also, once per library: the peak memory of one
# call above the loaded raw input in a fresh process (Linux: the peak
# resident size, reset through /proc/self/clear_refs), and the voxels in
# which its skeleton differs from skimage's.
#
# Usage (the volumes are bench/volume_edt.py's <kind>_<n>.u8 files in DIR):
#   taskset -c 14 Rscript bench/thin_3d_raw.R DIR LIB1[,LIB2...] [ROUNDS] [CASES]
# CASES e.g. tubes_256,blobs_256,tubes_512,blobs_512 (the default).
args <- commandArgs(trailingOnly = TRUE)
dir <- args[[1]]
libs <- strsplit(args[[2]], ",")[[1]]
rounds <- if (length(args) >= 3) as.integer(args[[3]]) else 5L
cases <- strsplit(if (length(args) >= 4) args[[4]] else "tubes_256,blobs_256,tubes_512,blobs_512", ",")[[1]]
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
rscript <- file.path(R.home("bin"), "Rscript")
work <- tempfile("thin-3d-")
dir.create(work)

# One library's medians of raw and integer input in a fresh process.
vasko_code <- '
args <- commandArgs(TRUE)
.libPaths(c(args[[1]], .libPaths()))
library(vasko)
n <- as.integer(args[[3]])
bytes <- readBin(args[[2]], "raw", n^3)
dim(bytes) <- c(n, n, n)
ints <- array(as.integer(bytes), dim(bytes))
k <- if (n <= 256) 5 else 3
timed <- function(x) {
  invisible(thin(x))
  median(vapply(seq_len(k), function(i) {
    invisible(gc())
    system.time(thin(x))[["elapsed"]]
  }, 0))
}
raw_s <- timed(bytes)
int_s <- timed(ints)
if (!identical(as.integer(thin(bytes)), as.vector(unclass(thin(ints))))) stop("raw and integer differ")
cat(1000 * raw_s, 1000 * int_s)
'
# Peak MB above the loaded raw input of one call, and its skeleton.
memory_code <- '
args <- commandArgs(TRUE)
.libPaths(c(args[[1]], .libPaths()))
library(vasko)
kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}
n <- as.integer(args[[3]])
bytes <- readBin(args[[2]], "raw", n^3)
dim(bytes) <- c(n, n, n)
invisible(gc())
writeLines("5", "/proc/self/clear_refs")
before <- kb("VmRSS")
out <- thin(bytes)
cat((kb("VmHWM") - before) / 1024)
writeBin(as.vector(unclass(out)), args[[4]])
'
vasko_script <- file.path(work, "vasko.R")
memory_script <- file.path(work, "memory.R")
writeLines(vasko_code, vasko_script)
writeLines(memory_code, memory_script)
run <- function(...) system2(rscript, c(...), stdout = TRUE)

rows <- list()
for (case in cases) {
  n <- as.integer(sub(".*_", "", case))
  file <- file.path(dir, paste0(case, ".u8"))
  peer_skeleton <- file.path(work, paste0(case, "_skimage.u8"))
  times <- list(skimage = numeric(0))
  for (round in seq_len(rounds)) {
    k <- if (n <= 256) 3 else 1
    extra <- if (round == 1) peer_skeleton else character(0)
    times$skimage <- c(times$skimage, as.numeric(system2(
      "/usr/bin/python3", c(file.path(here, "thin_3d_peer.py"), file, n, k, extra), stdout = TRUE)))
    for (lib in libs) {
      t <- as.numeric(strsplit(run(vasko_script, lib, file, n), " ")[[1]])
      times[[paste(lib, "raw")]] <- c(times[[paste(lib, "raw")]], t[1])
      times[[paste(lib, "integer")]] <- c(times[[paste(lib, "integer")]], t[2])
    }
    cat(case, "round", round, "done\n")
  }
  theirs <- readBin(peer_skeleton, "raw", n^3)
  for (lib in libs) {
    ours_file <- file.path(work, paste0(case, "_ours.u8"))
    mb <- as.numeric(run(memory_script, lib, file, n, ours_file))
    ours <- readBin(ours_file, "raw", n^3)
    differ <- sum(ours != theirs)
    peer <- median(times$skimage)
    raw_ms <- times[[paste(lib, "raw")]]
    int_ms <- times[[paste(lib, "integer")]]
    rows[[length(rows) + 1]] <- data.frame(
      case = case, lib = basename(lib), skimage = peer,
      skimage_range = sprintf("%.0f–%.0f", min(times$skimage), max(times$skimage)),
      raw = median(raw_ms), raw_range = sprintf("%.0f–%.0f", min(raw_ms), max(raw_ms)),
      integer = median(int_ms), int_range = sprintf("%.0f–%.0f", min(int_ms), max(int_ms)),
      raw_ratio = median(raw_ms) / peer, int_ratio = median(int_ms) / peer,
      mb = mb, of_input = mb / (n^3 / 2^20), differ = differ)
  }
}
res <- do.call(rbind, rows)
cat("\n| volume | library | skimage ms | raw ms | raw ÷ skimage | integer ms | integer ÷ skimage |",
    " peak MB above the raw input | ÷ input | voxels differing from skimage |\n",
    "|---|---|---|---|---|---|---|---|---|---|\n", sep = "")
cat(sprintf("| %s | %s | %.0f (%s) | %.1f (%s) | %.3f | %.1f (%s) | %.3f | %.0f | %.2f | %d |\n",
            sub("_", " ", res$case), res$lib, res$skimage, res$skimage_range, res$raw, res$raw_range,
            res$raw_ratio, res$integer, res$int_range, res$int_ratio, res$mb, res$of_input, res$differ),
    sep = "")
for (lib in unique(res$lib)) for (kind in c("tubes", "blobs")) {
  small <- res[res$lib == lib & res$case == paste0(kind, "_256"), ]
  large <- res[res$lib == lib & res$case == paste0(kind, "_512"), ]
  if (nrow(small) == 1 && nrow(large) == 1) {
    cat(sprintf("Growth 256³ → 512³, %s, %s: raw %.1f ×, integer %.1f ×, skimage %.1f ×\n", kind, lib,
                large$raw / small$raw, large$integer / small$integer, large$skimage / small$skimage))
  }
}
unlink(work, recursive = TRUE)
