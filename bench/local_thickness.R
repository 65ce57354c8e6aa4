# local_thickness() in 2-D next to the exact distance transform it starts
# from, and next to the painting of every listed disc column by column (the
# routine before the counts per box, kept as an internal door), one thread,
# medians of up to 5 calls, in one run:
#
#   R_LIBS=LIB Rscript bench/local_thickness.R [sides]   (sides e.g. 2048,4000)
#
# Shapes of side x side pixels: a disc, an ellipse (semi-axes 0.47 and 0.3
# of the side), random blobs, 50 % noise, strokes (random thick polylines),
# a disc with side^2 / 4500 specks scattered over the image (some touch it),
# and scikit-image's horse, coins and text, binarised, at their own size.
# Prints a markdown table; "same" says whether both routines agree bit for bit.
library(vasko)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "timing.R"))
args <- commandArgs(trailingOnly = TRUE)
sides <- if (length(args) >= 1) as.integer(strsplit(args[[1]], ",")[[1]]) else c(2048L, 4000L)
tm <- function(f) 1000 * median_runtime(f, 0.5, max_runs = 5, budget = 2)$median
grid <- function(n, f) outer(seq_len(n), seq_len(n), f) * 1L
strokes <- function(n) {
  # 60 random polylines of three segments, drawn one pixel wide, then
  # thickened to a radius of 0.4 %, 0.8 % or 1.2 % of the side (20 each).
  img <- matrix(0L, n, n)
  for (group in 1:3) {
    lines <- matrix(1L, n, n)
    for (k in 1:20) {
      p <- matrix(runif(8, 1, n), 4)
      for (j in 1:3) {
        t <- seq(0, 1, length.out = 2 * n)
        lines[cbind(round(p[j, 1] + t * (p[j + 1, 1] - p[j, 1])),
                    round(p[j, 2] + t * (p[j + 1, 2] - p[j, 2])))] <- 0L
      }
    }
    img[distance_transform(lines) <= 0.004 * group * n] <- 1L
  }
  img
}
blobs <- function(n) {
  # Smoothed noise at a scale of n / 40, thresholded at its median.
  m <- matrix(runif((n %/% 32 + 2)^2), n %/% 32 + 2)
  up <- m[pmin(ceiling(seq_len(n) / 32), nrow(m)), pmin(ceiling(seq_len(n) / 32), ncol(m))]
  smooth <- function(x, w) t(apply(x, 1, function(v) stats::filter(v, rep(1 / w, w), circular = TRUE)))
  s <- smooth(t(smooth(up, 33)), 33)
  (s > stats::median(s)) * 1L
}
data_dir <- "/usr/lib/python3/dist-packages/skimage/data"
grey <- function(f) {
  x <- png::readPNG(file.path(data_dir, f))
  if (length(dim(x)) == 3) x[, , 1] else x
}
set.seed(2)
cases <- list()
for (n in sides) {
  h <- n / 2
  cases[[paste("disc", n)]] <- grid(n, function(i, j) (i - h - 0.5)^2 + (j - h - 0.5)^2 <= (h - 3)^2)
  cases[[paste("ellipse", n)]] <- grid(n, function(i, j) ((i - h) / (0.47 * n))^2 + ((j - h) / (0.3 * n))^2 <= 1)
  cases[[paste("blobs", n)]] <- blobs(n)
  cases[[paste("noise", n)]] <- matrix(as.integer(runif(n^2) < 0.5), n)
  cases[[paste("strokes", n)]] <- strokes(n)
  cases[[paste("disc with specks", n)]] <- local({
    m <- grid(n, function(i, j) (i - h)^2 + (j - h)^2 <= (0.4 * n)^2)
    m[sample.int(length(m), round(n^2 / 4500))] <- 1L
    m
  })
}
if (dir.exists(data_dir)) {
  cases[["horse"]] <- (grey("horse.png") < 0.5) * 1L
  cases[["coins"]] <- (grey("coins.png") > 0.4) * 1L
  cases[["text"]] <- (grey("text.png") < 0.4) * 1L
}
cat("| image | size | distance transform ms | before ms | local_thickness ms | before / EDT | now / EDT | same |\n")
cat("|---|---|---:|---:|---:|---:|---:|---|\n")
for (name in names(cases)) {
  img <- cases[[name]]
  edt <- tm(function() distance_transform(img))
  now <- tm(function() local_thickness(img))
  before <- tm(function() vasko:::local_thickness_unboxed_cpp(img, c(1, 1)))
  same <- identical(unclass(local_thickness(img)), vasko:::local_thickness_unboxed_cpp(img, c(1, 1)))
  cat(sprintf("| %s | %d x %d | %.1f | %.1f | %.1f | %.1f | %.1f | %s |\n", sub(" [0-9]+$", "", name),
              nrow(img), ncol(img), edt, before, now, before / edt, now / edt, same))
}
