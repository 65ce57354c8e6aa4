# The ratios of the speed goals from paired timings, for a machine whose
# speed drifts from one minute to the next. In each round and on each
# 2048 x 2048 image, vasko's routines are timed, then the peers (a fresh
# Python process, paired_peers.py), then vasko's routines again: the round's
# ratio divides the mean of vasko's two times by the peer's, taken seconds
# apart. On blobs the 4096 x 4096 image is timed too, between two timings
# of the 2048 x 2048 one, for the growth. Each vasko time is the median of
# three calls, each after a garbage collection.
#
# Usage: Rscript paired.R IMAGE_DIR OUT_CSV [ROUNDS]
# The package is loaded from R_LIBS; ROUNDS defaults to 5.
args <- commandArgs(trailingOnly = TRUE)
image_dir <- args[1]
out_csv <- args[2]
rounds <- if (length(args) >= 3) as.integer(args[3]) else 5L
suppressPackageStartupMessages(library(vasko))
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "routines.R"))
python <- "/usr/bin/python3"

manifest <- utils::read.delim(file.path(image_dir, "manifest.tsv"), stringsAsFactors = FALSE)
entry <- function(name) manifest[manifest$name == name, ]

methods <- thinning_methods()
routines <- c(vasko_routines(), list(floor_copy = function(img) img + 0L))
# Each vasko routine and the peer calls it is compared with.
peers_of <- c(
  stats::setNames(rep(list("skimage:skeletonize"), length(methods)), methods),
  list(dt_euclidean = c("opencv-1t:dt_euclidean", "scipy:dt_euclidean"),
       dt_cityblock = "opencv-1t:dt_cityblock",
       dt_chessboard = "opencv-1t:dt_chessboard",
       medial_axis = "skimage:medial_axis")
)
peer_calls <- unique(unlist(peers_of))

call_ms <- function(f, img) {
  times <- vapply(1:3, function(k) {
    out <- NULL
    invisible(gc())
    start <- Sys.time()
    out <- f(img)
    1000 * as.numeric(Sys.time() - start, units = "secs")
  }, numeric(1))
  stats::median(times)
}
time_all <- function(img) vapply(routines, call_ms, numeric(1), img = img)

time_peers <- function(row) {
  lines <- system2(python, c(file.path(here, "paired_peers.py"), row$file, row$nrow, row$ncol,
                             peer_calls), stdout = TRUE)
  fields <- do.call(rbind, strsplit(lines, ",", fixed = TRUE))
  stats::setNames(as.numeric(fields[, 3]), paste(fields[, 1], fields[, 2], sep = ":"))
}

side <- "2048x2048"
families <- unique(manifest$family)
rows <- list()
for (round in seq_len(rounds)) {
  for (family in families) {
    name <- paste(family, side, sep = "_")
    if (!nrow(entry(name))) next
    message(sprintf("round %d: %s", round, name))
    img <- read_image(entry(name))
    # The growth divides the large image's times by those of the calls just
    # before and after them, with no peer in between.
    large <- NULL
    if (family == "blobs" && nrow(entry("blobs_4096x4096"))) {
      first <- time_all(img)
      large <- time_all(read_image(entry("blobs_4096x4096")))
    }
    before <- time_all(img)
    peer_ms <- time_peers(entry(name))
    after <- time_all(img)
    vasko_ms <- (before + after) / 2
    add <- function(work, tool, task, ms, reference_ms) {
      rows[[length(rows) + 1]] <<- data.frame(round = round, image = name, work = work, tool = tool,
                                              task = task, vasko_ms = ms, reference_ms = reference_ms)
    }
    for (work in names(peers_of)) {
      for (peer in peers_of[[work]]) {
        parts <- strsplit(peer, ":", fixed = TRUE)[[1]]
        add(work, parts[1], parts[2], vasko_ms[[work]], peer_ms[[peer]])
      }
    }
    for (m in methods) add(m, "R", "floor_copy", vasko_ms[[m]], vasko_ms[["floor_copy"]])
    if (!is.null(large)) {
      for (work in names(routines)) {
        add(work, "vasko", "growth", large[[work]], (first[[work]] + before[[work]]) / 2)
      }
    }
  }
}
if (!length(rows)) {
  message("paired.R: no ", side, " image to time")
  quit(status = 0)
}
out <- do.call(rbind, rows)
out$ratio <- out$vasko_ms / out$reference_ms
utils::write.csv(out, out_csv, row.names = FALSE)
