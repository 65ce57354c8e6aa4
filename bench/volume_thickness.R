# local_thickness() of volumes next to the exact distance transform of the
# same volume, one thread, in fresh processes:
#
#   /usr/bin/python3 bench/volume_thickness.py DIR 256,512   (the volumes)
#   Rscript bench/volume_thickness.R DIR [LIB] [SIZES]
#
# For each volume (blobs and tubes, as in bench/volume_edt.*) and spacing
# (1,1,1) and (4,1,1): the median of 3 calls of each routine on the raw
# volume (1 byte per voxel), and the peak memory of one local_thickness()
# call above the input and the result (VmHWM after the call less the RSS
# before it less the 8 bytes per voxel of the result), each case in its own
# R process so that one case's peak does not hide the next's.
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
lib <- if (length(args) > 1) args[2] else ""
sizes <- if (length(args) > 2) as.integer(strsplit(args[3], ",")[[1]]) else c(256L, 512L)
one_case <- function(shape, n, spacing) {
  code <- sprintf('
    if (nzchar("%s")) .libPaths(c("%s", .libPaths()))
    library(vasko)
    n <- %d
    v <- array(readBin(file.path("%s", "%s_%d.u8"), "raw", n^3), c(n, n, n))
    s <- c(%s)
    rss <- function(field) as.numeric(sub("[^0-9]*([0-9]+).*", "\\\\1",
      grep(field, readLines("/proc/self/status"), value = TRUE))) * 1024
    invisible(gc())
    before <- rss("^VmRSS")
    lt <- vasko:::local_thickness_3d_cpp(v, s)
    peak <- rss("^VmHWM") - before - 8 * n^3
    rm(lt)
    time_of <- function(f) { invisible(gc()); system.time(f())[["elapsed"]] }
    lt_times <- c(sapply(1:3, function(i) time_of(function() vasko:::local_thickness_3d_cpp(v, s))))
    vi <- array(as.integer(v), dim(v))
    edt_times <- sapply(1:3, function(i) time_of(function() vasko:::euclidean_distance_3d_cpp(vi, s)))
    cat(median(edt_times), median(lt_times), peak, sum(v != as.raw(0)), "\\n")',
    lib, lib, n, dir, shape, n, paste(spacing, collapse = ", "))
  out <- system2("Rscript", c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
}
cat("| volume | spacing | EDT ms | local_thickness ms | ratio | peak above input + result |\n")
cat("|---|---|---:|---:|---:|---:|\n")
for (n in sizes) for (shape in c("blobs", "tubes")) for (spacing in list(c(1, 1, 1), c(4, 1, 1))) {
  r <- one_case(shape, n, spacing)
  cat(sprintf("| %s %d^3 | %s | %.0f | %.0f | %.2f | %.1f MB (%.1f %%) |\n", shape, n,
              paste(spacing, collapse = ","), 1000 * r[1], 1000 * r[2], r[2] / r[1],
              r[3] / 1e6, 100 * r[3] / (n^3 + 8 * n^3)))
}
