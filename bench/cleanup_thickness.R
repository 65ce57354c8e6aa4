# local_thickness() on large single shapes next to the distance transform it
# starts from (exact Euclidean, same image), one thread, medians of up to 3:
#
#   R_LIBS=/tmp/lib-bench Rscript bench/cleanup_thickness.R [side]
#
# Shapes of side x side pixels (3000 by default): a disc centred between
# pixels, one centred off the grid, an ellipse, a thick bar, a ring, a disc
# with 2000 specks scattered over the image (some touch it), and a disc of
# side 4000 (the size of the issue's report).
library(vasko)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "timing.R"))
args <- commandArgs(trailingOnly = TRUE)
side <- if (length(args) >= 1) as.integer(args[[1]]) else 3000L
tm <- function(f) 1000 * median_runtime(f, 0.5, max_runs = 3, budget = 1)$median
grid <- function(n, f) outer(seq_len(n), seq_len(n), f) * 1L
h <- side / 2
set.seed(2)
shapes <- list(
  disc = function() grid(side, function(i, j) (i - h - 0.5)^2 + (j - h - 0.5)^2 <= (h - 3)^2),
  disc_off_grid = function() grid(side, function(i, j) (i - h + 0.3)^2 + (j - h - 0.7)^2 <= (h - 200)^2),
  ellipse = function() grid(side, function(i, j) ((i - h) / (h - 100))^2 + ((j - h) / (0.6 * h))^2 <= 1),
  bar = function() grid(side, function(i, j) abs(i - h) <= side / 10 & abs(j - h) <= h - 100),
  ring = function() grid(side, function(i, j) {
    d <- sqrt((i - h)^2 + (j - h)^2); d <= h - 100 & d >= 0.66 * h }),
  disc_specks = function() {
    m <- grid(side, function(i, j) (i - h)^2 + (j - h)^2 <= (0.8 * h)^2)
    m[sample.int(length(m), 2000)] <- 1L
    m
  },
  disc_4000 = function() grid(4000, function(i, j) (i - 2000.5)^2 + (j - 2000.5)^2 <= 1997^2))
rows <- lapply(names(shapes), function(name) {
  img <- shapes[[name]]()
  edt <- tm(function() distance_transform(img))
  lt <- tm(function() local_thickness(img))
  data.frame(shape = name, side = nrow(img), edt_ms = edt, local_thickness_ms = lt,
             ratio = lt / edt)
})
print(do.call(rbind, rows), digits = 3, row.names = FALSE)
