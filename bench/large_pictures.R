# One picture of a large image, for bench/large_pictures.sh: builds the
# image, draws it on an 800 x 800 PNG (or prints it) and reports the time of
# the call alone and R's largest heap during it (in GB, the inputs
# included). Peak resident memory is measured from outside, by GNU time.
#
#   Rscript bench/large_pictures.R CASE [SIZE]
#
# CASE is one of input, plot_binary, plot_binary_strip, plot_distance,
# plot_medial_axis, plot_skeleton, sketch, compare_methods; SIZE the side of
# the square image (20000 by default). The image is a grid of bars 7 pixels
# wide every 100 pixels, plus one disc; its "skeleton" the bars' centre
# lines, one pixel wide. The strip is 1 x 50 000 000 pixels.
args <- commandArgs(TRUE)
case <- args[[1]]
n <- if (length(args) > 1) as.integer(args[[2]]) else 20000L
suppressPackageStartupMessages(library(vasko))

grid_image <- function(n, width) {
  on <- (seq_len(n) - 1L) %% 100L < width
  image <- matrix(0L, n, n)
  image[on, ] <- 1L
  image[, on] <- 1L
  image
}

image <- if (case == "plot_binary_strip") {
  matrix(rep_len(c(0L, 1L, 1L, 0L, 0L), 5e7), 1L)
} else {
  grid_image(n, 7L)
}
skeleton <- NULL
if (case %in% c("plot_binary", "plot_skeleton", "sketch")) {
  skeleton <- matrix(0L, n, n)
  centre <- (seq_len(n) - 1L) %% 100L == 3L
  skeleton[centre, ] <- 1L
  skeleton[, centre] <- 1L
}
distance <- if (case == "plot_distance") distance_transform(image)
axis <- if (case == "plot_medial_axis") medial_axis(image, "ridge")

if (case != "sketch" && case != "compare_methods") {
  grDevices::png(tempfile(fileext = ".png"), width = 800, height = 800)
}
invisible(gc(reset = TRUE))
seconds <- system.time(switch(case,
  input = NULL,
  plot_binary = plot_binary(image, skeleton),
  plot_binary_strip = plot_binary(image),
  plot_distance = plot_distance(distance),
  plot_medial_axis = plot(axis),
  plot_skeleton = plot_skeleton(skeleton, image),
  sketch = sketch(image, skeleton, width = 80),
  compare_methods = print(compare_methods(image)),
  stop("unknown case ", case)
))[["elapsed"]]
if (!is.null(grDevices::dev.list())) grDevices::dev.off()
# R's heap at its highest during the call (vectors and nodes), inputs included.
heap <- sum(gc()[, 6])
cat(sprintf("RESULT case=%s size=%s seconds=%.2f heap=%.2f\n", case,
            if (case == "plot_binary_strip") "1x50000000" else sprintf("%dx%d", n, n), seconds,
            heap / 1024))
