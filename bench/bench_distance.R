# Times the distance routines through the exported R functions on the
# benchmark images (the 2048 x 2048 and larger ones by default).
#
# Usage: Rscript bench_distance.R IMAGE_DIR OUT_CSV [MIN_PIXELS]
# The package is loaded from R_LIBS; the median of several calls is reported,
# with an R integer copy of each image as the floor. Each call is timed on
# its own after gc(): in a loop, every large result would pay for the
# collection of the earlier ones, whatever the routine does.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "routines.R"))
args <- commandArgs(trailingOnly = TRUE)
image_dir <- args[1]
out_csv <- args[2]
min_pixels <- if (length(args) >= 3) as.numeric(args[3]) else 2048^2
suppressPackageStartupMessages(library(vasko))

manifest <- utils::read.delim(file.path(image_dir, "manifest.tsv"), stringsAsFactors = FALSE)
# routines.sh times one family at a time, each next to its peers.
only_family <- Sys.getenv("BENCH_FAMILY")
if (nzchar(only_family)) manifest <- manifest[manifest$family == only_family, ]
manifest <- manifest[manifest$nrow * manifest$ncol >= min_pixels, ]

exported <- getNamespaceExports("vasko")
routines <- list(
  floor_copy = function(img) img + 0L,
  dt_euclidean = function(img) distance_transform(img, "euclidean"),
  dt_cityblock = function(img) distance_transform(img, "cityblock"),
  dt_chessboard = function(img) distance_transform(img, "chessboard"),
  medial_axis = function(img) medial_axis(img),
  medial_axis_ridge = function(img) medial_axis(img, "ridge")
)
if ("distance_transform" %in% exported &&
    "spacing" %in% names(formals(distance_transform))) {
  routines$dt_euclidean_spacing <- function(img) distance_transform(img, spacing = c(1, 1.5))
}
if ("nearest_background" %in% exported) {
  routines$nearest_background <- function(img) nearest_background(img)
}
if ("local_thickness" %in% exported) {
  routines$local_thickness <- function(img) local_thickness(img)
}

rows <- list()
# Median and best of single calls after gc(): at least three, `min_calls` while they
# take less than four times the budget (seconds), more up to `max_calls`
# while they take less than the budget.
median_call_time <- function(f, min_calls = 9, max_calls = 25, budget = 2) {
  times <- numeric(0)
  while (length(times) < 3 || (length(times) < max_calls && sum(times) < 4 * budget &&
                               (length(times) < min_calls || sum(times) < budget))) {
    out <- NULL
    gc()
    start <- Sys.time()
    out <- f()
    times <- c(times, as.numeric(Sys.time() - start, units = "secs"))
  }
  list(median = stats::median(times), best = min(times), runs = length(times))
}

for (i in seq_len(nrow(manifest))) {
  entry <- manifest[i, ]
  img <- read_image(entry)
  message(entry$name)
  for (name in names(routines)) {
    f <- function() routines[[name]](img)
    timing <- median_call_time(f)
    message(sprintf("  %-22s %9.1f ms", name, 1000 * timing$median))
    rows[[length(rows) + 1]] <- data.frame(tool = "vasko", task = name, image = entry$name,
                                           ms = round(1000 * timing$median, 3),
                                           best_ms = round(1000 * timing$best, 3))
  }
}
utils::write.csv(do.call(rbind, rows), out_csv, row.names = FALSE)
