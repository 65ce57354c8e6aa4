# Installs what vasko needs (tools/setup.R run), installs vasko from this
# folder into ./lib, then thins an image with every method, computes its
# distance map and medial axis, prints console views and writes a figure.
# Run from the repository root:
#
#   Rscript tools/example.R                    the bundled image `word`,
#                                              writes example-thinning.png
#   Rscript tools/example.R path/to/image.png  your own PNG or JPEG (TIFF with
#                                              the tiff package), read with
#                                              read_binary(), writes
#                                              example-<name>.png
#   Rscript tools/example.R image.png --invert dark shapes on a light ground
fail <- function(...) {
  cat("example.R: ", ..., "\n", sep = "")
  quit(save = "no", status = 1)
}
args <- commandArgs(trailingOnly = TRUE)
invert <- "--invert" %in% args
args <- setdiff(args, "--invert")
if (length(args) > 1) fail("give at most one image file")
image_file <- if (length(args) == 1) args[[1]] else NULL
if (!file.exists("DESCRIPTION") || !file.exists(file.path("tools", "setup.R"))) {
  fail("run this from the root of the vasko repository")
}
# Fail on a missing file before minutes of installing.
if (!is.null(image_file)) {
  if (!file.exists(image_file)) fail("no such file: ", image_file)
  if (dir.exists(image_file)) fail("a folder, not an image file: ", image_file)
}

rscript <- file.path(R.home("bin"), "Rscript")
if (system2(rscript, c(file.path("tools", "setup.R"), "run")) != 0) {
  fail("installing the packages vasko needs failed")
}
library_dir <- file.path(getwd(), "lib")
.libPaths(c(library_dir, .libPaths()))
install_log <- tempfile()
status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(library_dir)), "."),
                  stdout = install_log, stderr = install_log)
if (status != 0) {
  cat(tail(readLines(install_log), 20), sep = "\n")
  fail("installing vasko failed (the lines above are the end of its log)")
}
cat("Installed vasko into", library_dir, "\n")
suppressPackageStartupMessages(library(vasko))

if (is.null(image_file)) {
  image <- word
  label <- "word"
  output <- file.path(getwd(), "example-thinning.png")
} else {
  image <- tryCatch(read_binary(image_file, invert = invert), error = function(e) {
    fail("cannot read ", image_file, ": ", conditionMessage(e))
  })
  label <- basename(image_file)
  stem <- gsub("[^A-Za-z0-9_.-]", "_", tools::file_path_sans_ext(label))
  output <- file.path(getwd(), paste0("example-", stem, ".png"))
  if (length(image) == 0) fail(image_file, " has no pixels")
  if (!any(image == 1)) {
    fail(image_file, " has no foreground after thresholding at 0.5",
         if (!invert) " (for dark shapes on a light ground, add --invert)")
  }
  if (!invert && mean(image == 1L) > 0.5) {
    cat("Most of the image is foreground (light); for dark shapes on a light ground, add --invert.\n")
  }
}
cat("\nThe image ", label, " (", nrow(image), " x ", ncol(image), "):\n", sep = "")
sketch(image, width = 70)

# Each method on its own, so that one failing does not hide the others.
attempt <- function(expr) tryCatch(expr, error = function(e) {
  message("  skipped: ", conditionMessage(e))
  NULL
})
skeletons <- list()
seconds <- c()
for (method in thinning_methods()) {
  time <- system.time(skeletons[[method]] <- attempt(thin(image, method)))[["elapsed"]]
  seconds[[method]] <- time
}
skeletons <- Filter(Negate(is.null), skeletons)
distance <- attempt(distance_transform(image))
axis <- attempt(medial_axis(image))

shown <- if ("guo_hall" %in% names(skeletons)) "guo_hall" else names(skeletons)[[1]]
cat("\nThe ", shown, " skeleton (o) over the image (#):\n", sep = "")
sketch(image, skeletons[[shown]], width = 70)
cat(sprintf("\n%-12s %10s %9s\n", "method", "pixels", "seconds"))
cat(sprintf("%-12s %10d\n", "(image)", sum(image == 1L)))
for (method in names(skeletons)) {
  cat(sprintf("%-12s %10d %9.3f\n", method, sum(skeletons[[method]] == 1L), seconds[[method]]))
}
if (!is.null(distance)) {
  cat("\nLargest distance to the background:", format(max(distance), digits = 3), "pixels\n")
}
if (!is.null(axis)) cat("Medial-axis pixels:", sum(axis$skeleton), "\n")

panels <- 1 + length(skeletons) + (!is.null(distance)) + (!is.null(axis))
rows <- ceiling(panels / 2)
panel_height <- round(600 * min(2, max(0.15, nrow(image) / ncol(image)))) + 30
grDevices::png(output, width = 1200, height = min(12000, panel_height * rows), res = 110)
graphics::par(mfrow = c(rows, 2), mar = c(0.3, 0.3, 1.6, 0.3))
plot_binary(image, main = label)
for (method in names(skeletons)) plot_binary(image, skeletons[[method]], main = method)
if (!is.null(distance)) plot_distance(distance, main = "Euclidean distance")
if (!is.null(axis)) plot_distance(axis, main = "medial axis over the distance map")
invisible(grDevices::dev.off())
cat("\nWrote", output, "\n")
