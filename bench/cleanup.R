# Time and peak memory of the clean-up routines, the local threshold and the
# two medial axes on one large image (20000 x 20000 by default):
#
#   R_LIBS=/tmp/lib-bench Rscript bench/cleanup.R [side] [runs]
#
# The image is discs on a grid with holes and specks of noise, as a
# thresholded micrograph looks; the grey image is a ramp with the discs
# darker. Each routine runs in a fresh R process that reads the image from
# an uncompressed file, so that memory freed earlier cannot hide its peak:
# the growth of the process's peak resident set during the first call, after
# resetting the kernel's high-water mark (Linux /proc/self/clear_refs), is
# compared with the size of the call's result. Times are the median of
# `runs` calls.
library(vasko)

args <- commandArgs(trailingOnly = TRUE)
side <- if (length(args) >= 1) as.integer(args[[1]]) else 20000L
runs <- if (length(args) >= 2) as.integer(args[[2]]) else 3L
child <- if (length(args) >= 3) args[[3]] else NULL
image_file <- file.path(Sys.getenv("TMPDIR", "/tmp"), sprintf("vasko-bench-cleanup-%d.rds", side))

peak_kb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE)))
}
rss_kb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmRSS", status, value = TRUE)))
}

build_image <- function() {
  set.seed(1)
  message(sprintf("building a %d x %d image", side, side))
  image <- matrix(0L, side, side)
  # Discs on a coarse grid (about a quarter of the area) ...
  step <- 64L
  centres <- seq(step %/% 2, side, by = step)
  rad <- 24
  offsets <- expand.grid(dr = -rad:rad, dc = -rad:rad)
  offsets <- offsets[offsets$dr^2 + offsets$dc^2 <= rad^2, ]
  disc <- offsets$dr + offsets$dc * side
  for (cc in centres) {
    base <- (cc - 1) * side + centres
    at <- outer(base, disc, `+`)
    at <- at[at >= 1 & at <= length(image)]
    image[at] <- 1L
  }
  rm(at)
  # ... with holes in them and specks of noise everywhere.
  image[sample.int(length(image), length(image) %/% 200)] <- 0L
  image[sample.int(length(image), length(image) %/% 200)] <- 1L
  invisible(gc())
  image
}

calls <- list(
  label_components = function(image) label_components(image),
  count_pieces = function(image) count_pieces(image),
  count_holes = function(image) count_holes(image),
  fill_holes = function(image) fill_holes(image),
  remove_small_objects = function(image) remove_small_objects(image, 64),
  medial_axis_connected = function(image) medial_axis(image),
  medial_axis_ridge = function(image) medial_axis(image, "ridge"),
  threshold_sauvola_15 = function(grey) threshold_local(grey, 15),
  threshold_sauvola_151 = function(grey) threshold_local(grey, 151),
  threshold_mean_15 = function(grey) threshold_local(grey, 15, "mean")
)

if (is.null(child)) {
  image <- build_image()
  saveRDS(image, image_file, compress = FALSE)
  message(sprintf("foreground %.1f %%", 100 * mean(image)))
  rm(image)
  script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  rows <- lapply(names(calls), function(name) {
    out <- system2(file.path(R.home("bin"), "Rscript"),
                   c(script, side, runs, name), stdout = TRUE)
    read.csv(text = out, stringsAsFactors = FALSE)
  })
  unlink(image_file)
  table <- do.call(rbind, rows)
  table$peak_over_result <- table$peak_mb / table$result_mb
  print(table, digits = 3, row.names = FALSE)
  quit(save = "no")
}

image <- readRDS(image_file)
if (startsWith(child, "threshold")) {
  # The grey image replaces the binary one in place of it.
  grey <- image * -0.3
  rm(image)
  ramp <- seq(0.4, 0.9, length.out = side)
  for (j in seq_len(side)) grey[, j] <- grey[, j] + ramp[[j]]
  image <- grey
  rm(grey)
}
invisible(gc())
call <- calls[[child]]
times <- numeric(runs)
for (i in seq_len(runs)) {
  invisible(gc())
  cat("5", file = "/proc/self/clear_refs")
  base <- rss_kb()
  start <- proc.time()[["elapsed"]]
  result <- call(image)
  times[[i]] <- proc.time()[["elapsed"]] - start
  if (i == 1L) {
    peak <- (peak_kb() - base) / 1024
    size <- as.numeric(object.size(result)) / 2^20
  }
  rm(result)
}
write.csv(data.frame(routine = child, seconds = median(times), peak_mb = peak,
                     result_mb = size), stdout(), row.names = FALSE)
