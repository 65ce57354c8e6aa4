# Pictures of volumes: time and memory of plot_binary(), plot_distance() and
# sketch() on blobs at 256^3 and 512^3, drawn on an 800 x 800 PNG.
# usage: OMP_NUM_THREADS=1 /usr/bin/python3 bench/volume_chamfer.py DIR   (or
#        only the blobs_{256,512}.raw files it writes)
#        Rscript bench/volume_pictures.R DIR   (vasko installed in .libPaths())
# The binary volume is read as raw (1 byte a voxel), the distances are its
# exact EDT (8 bytes a voxel). Median of three runs, one thread, ms; "largest
# allocation" is the largest single R allocation during the call
# (Rprofmem), to be set against the volume's own size.
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1] else file.path(tempdir(), "volumes")
library(vasko)
largest_allocation <- function(code) {
  file <- tempfile()
  utils::Rprofmem(file, threshold = 1e5)
  force(code)
  utils::Rprofmem(NULL)
  lines <- readLines(file)
  max(c(0, as.numeric(sub(":.*", "", lines[grepl("^[0-9]+ ?:", lines)]))))
}
median_ms <- function(call) {
  stats::median(replicate(3, {
    t <- proc.time()[["elapsed"]]
    eval(call)
    1000 * (proc.time()[["elapsed"]] - t)
  }))
}
cases <- list(
  plot_binary = quote(plot_binary(image)),
  plot_binary_slices = quote(plot_binary(image, view = "slices")),
  plot_distance = quote(plot_distance(distance)),
  plot_distance_slices = quote(plot_distance(distance, view = "slices")),
  sketch = quote(utils::capture.output(sketch(image)))
)
grDevices::png(tempfile(fileext = ".png"), width = 800, height = 800)
cat("| case | n | ms | largest allocation (MB) | volume (MB) |\n|---|---|---|---|---|\n")
for (n in c(256L, 512L)) {
  image <- as_volume(array(readBin(file.path(dir, sprintf("blobs_%d.raw", n)), "raw", n^3), c(n, n, n)))
  distance <- vasko:::euclidean_distance_3d_cpp(array(as.integer(image), dim(image)), c(1, 1, 1))
  for (name in names(cases)) {
    call <- cases[[name]]
    size <- if (grepl("distance", name)) 8 * n^3 else n^3
    invisible(gc())
    ms <- median_ms(call)
    peak <- largest_allocation(eval(call))
    cat(sprintf("| %s | %d | %.0f | %.1f | %.0f |\n", name, n, ms, peak / 2^20, size / 2^20))
  }
  rm(distance)
}
invisible(grDevices::dev.off())
