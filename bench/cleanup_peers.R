# vasko's local thresholds and connected medial axis next to scikit-image's
# on its sample photos (Debian's python3-skimage, run with /usr/bin/python3):
#
#   R_LIBS=/tmp/lib-bench Rscript bench/cleanup_peers.R
#
# Thresholds: scikit-image works on the uint8 photo (Sauvola's r = 127.5);
# vasko on the same values scaled to [0, 1], as png::readPNG() gives them
# (r = 0.5), and its thresholds are scaled back by 255.
library(vasko)

dir <- tempfile("cleanup-peers")
dir.create(dir)
status <- system2("/usr/bin/python3", c(file.path("bench", "cleanup_peers.py"), dir))
stopifnot(status == 0)
load_map <- function(name) {
  dim <- scan(file.path(dir, paste0(name, ".dim")), quiet = TRUE)
  values <- readBin(file.path(dir, paste0(name, ".f64")), "double", n = prod(dim), endian = "little")
  matrix(values, dim[[1]], dim[[2]])
}

rows <- list()
for (photo in c("text", "camera")) {
  grey <- load_map(photo)
  x <- grey / 255
  for (case in list(list("sauvola", 15), list("sauvola", 51), list("mean", 15))) {
    theirs <- load_map(sprintf("%s_%s_%d", photo, case[[1]], case[[2]]))
    ours <- 255 * threshold_local(x, case[[2]], case[[1]])
    rows[[length(rows) + 1]] <- data.frame(
      image = photo, method = case[[1]], window = case[[2]],
      max_abs_difference = max(abs(ours - theirs)),
      max_rel_difference = max(abs(ours - theirs) / pmax(abs(theirs), 1)),
      classified_differently = sum((grey > ours) != (grey > theirs)),
      # Where the grey value equals scikit-image's threshold to 1e-9, the
      # last bits of rounding decide the side.
      ties = sum(abs(grey - theirs) < 1e-9))
  }
}
print(do.call(rbind, rows), digits = 3, row.names = FALSE)

horse <- load_map("horse") != 0
theirs <- load_map("horse_medial_axis") != 0
axes <- list(connected = medial_axis(horse)$skeleton != 0,
             ridge = medial_axis(horse, "ridge")$skeleton != 0,
             scikit_image = theirs)
near_theirs <- theirs
for (dr in -1:1) for (dc in -1:1) {
  shifted <- matrix(FALSE, nrow(theirs), ncol(theirs))
  rows_to <- max(1, 1 + dr):min(nrow(theirs), nrow(theirs) + dr)
  cols_to <- max(1, 1 + dc):min(ncol(theirs), ncol(theirs) + dc)
  shifted[rows_to, cols_to] <- theirs[rows_to - dr, cols_to - dc]
  near_theirs <- near_theirs | shifted
}
print(data.frame(
  axis = names(axes),
  pixels = vapply(axes, sum, numeric(1)),
  pieces = vapply(axes, function(a) count_pieces(a * 1L), integer(1)),
  holes = vapply(axes, function(a) count_holes(a * 1L), integer(1)),
  same_as_scikit_image = vapply(axes, function(a) sum(a & theirs), numeric(1)),
  within_1px_of_scikit_image = vapply(axes, function(a) sum(a & near_theirs), numeric(1))
), row.names = FALSE)
cat(sprintf("horse: %d foreground pixels, %d piece(s), %d hole(s)\n", sum(horse),
            count_pieces(horse * 1L), count_holes(horse * 1L)))
unlink(dir, recursive = TRUE)
