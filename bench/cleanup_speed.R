# Labelling, clean-up, thresholds and local thickness at 2048 x 2048, one
# thread, next to OpenCV, scipy and scikit-image in the same run:
#
#   python3 bench/make_images.py /tmp/vasko-images
#   R_LIBS=/tmp/lib-bench Rscript bench/cleanup_speed.R /tmp/vasko-images [peers.csv]
#
# The peers run first in one Python process (bench/cleanup_speed_peers.py,
# Debian's python3-skimage, -scipy and -opencv, with /usr/bin/python3), on the
# same images; the grey image is built the same way on both sides (a ramp
# with the foreground darker). Medians of several calls (timing.R); with a
# second argument the peer timings are read from that file instead.
library(vasko)
args <- commandArgs(trailingOnly = TRUE)
images <- if (length(args) >= 1) args[[1]] else "/tmp/vasko-images"
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "timing.R"))
source(file.path(here, "routines.R"))
manifest <- read.delim(file.path(images, "manifest.tsv"), stringsAsFactors = FALSE)
manifest$file <- file.path(images, basename(manifest$file))
families <- c("blobs", "noise", "strokes")
manifest <- manifest[manifest$nrow == 2048 & manifest$ncol == 2048 &
                       manifest$family %in% families, ]

peers_file <- if (length(args) >= 2) args[[2]] else {
  out <- tempfile(fileext = ".csv")
  status <- system2("/usr/bin/python3", c(file.path(here, "cleanup_speed_peers.py"),
                                          file.path(images, "manifest.tsv"), out))
  stopifnot(status == 0)
  out
}
peers <- read.csv(peers_file, stringsAsFactors = FALSE)

grey_of <- function(img) {
  # The same ramp as the Python side: 0.4 to 0.9 across the columns, the
  # foreground 0.3 darker.
  ramp <- seq(0.4, 0.9, length.out = ncol(img))
  img * -0.3 + rep(ramp, each = nrow(img))
}

calls <- list(
  label_components_8 = function(img, grey) label_components(img),
  label_components_4 = function(img, grey) label_components(img, 4),
  count_pieces = function(img, grey) count_pieces(img),
  remove_small_objects_64 = function(img, grey) remove_small_objects(img, 64),
  fill_holes = function(img, grey) fill_holes(img),
  fill_holes_max_64 = function(img, grey) fill_holes(img, max_size = 64),
  otsu = function(img, grey) as_binary(grey, "otsu"),
  sauvola_15 = function(img, grey) threshold_local(grey, 15),
  mean_15 = function(img, grey) threshold_local(grey, 15, "mean"),
  distance_transform = function(img, grey) distance_transform(img),
  local_thickness = function(img, grey) local_thickness(img)
)
if (!"max_size" %in% names(formals(fill_holes))) calls$fill_holes_max_64 <- NULL

rows <- list()
for (i in seq_len(nrow(manifest))) {
  row <- manifest[i, ]
  img <- read_image(row)
  grey <- grey_of(img)
  for (name in names(calls)) {
    f <- calls[[name]]
    start <- Sys.time(); invisible(f(img, grey))
    first <- as.numeric(difftime(Sys.time(), start, units = "secs"))
    t <- median_runtime(function() f(img, grey), first)
    rows[[length(rows) + 1]] <- data.frame(image = row$family, call = name, side = "vasko",
                                           ms = 1000 * t$median, best_ms = 1000 * t$best)
  }
}
ours <- do.call(rbind, rows)
table <- rbind(ours, peers[, names(ours)])
table <- table[order(table$image, table$call), ]
print(table, digits = 3, row.names = FALSE)
