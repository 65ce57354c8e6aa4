# Installs what vasko needs, installs vasko from this folder, then thins the
# bundled image `word` with every method, computes its distance map and
# medial axis, prints console views and writes example-thinning.png.
# Run from the repository root: Rscript tools/example.R
if (is.null(getOption("repos")) || identical(unname(getOption("repos")["CRAN"]), "@CRAN@")) {
  utils::chooseCRANmirror(ind = 1)
}
for (needed in c("Rcpp", "future", "progressr")) {
  if (!requireNamespace(needed, quietly = TRUE)) utils::install.packages(needed)
}

library_dir <- file.path(getwd(), "lib")
dir.create(library_dir, showWarnings = FALSE)
status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(library_dir)), "."))
if (status != 0) stop("installing vasko failed")
.libPaths(c(library_dir, .libPaths()))
library(vasko)

image <- word
cat("\nThe bundled image `word` (", nrow(image), " x ", ncol(image), "):\n", sep = "")
sketch(image, width = 70)

# Each method on its own, so that one failing does not hide the others.
attempt <- function(expr) tryCatch(expr, error = function(e) {
  message("  skipped: ", conditionMessage(e))
  NULL
})
skeletons <- list()
for (method in thinning_methods()) skeletons[[method]] <- attempt(thin(image, method))
skeletons <- Filter(Negate(is.null), skeletons)
distance <- attempt(distance_transform(image))
axis <- attempt(medial_axis(image))

shown <- if ("guo_hall" %in% names(skeletons)) "guo_hall" else names(skeletons)[[1]]
cat("\nThe ", shown, " skeleton (o) over the image (#):\n", sep = "")
sketch(image, skeletons[[shown]], width = 70)
cat("\n", format("method", width = 12), "pixels left of ", sum(image), "\n", sep = "")
for (method in names(skeletons)) {
  cat(format(method, width = 12), format(sum(skeletons[[method]]), width = 6), "\n", sep = "")
}
if (!is.null(distance)) {
  cat("\nLargest distance to the background:", format(max(distance), digits = 3), "pixels\n")
}
if (!is.null(axis)) cat("Medial-axis pixels:", sum(axis$skeleton), "\n")

output <- file.path(getwd(), "example-thinning.png")
panels <- 1 + length(skeletons) + (!is.null(distance)) + (!is.null(axis))
grDevices::png(output, width = 1200, height = 190 * ceiling(panels / 2), res = 110)
graphics::par(mfrow = c(ceiling(panels / 2), 2), mar = c(0.3, 0.3, 1.6, 0.3))
plot_binary(image, main = "word")
for (method in names(skeletons)) plot_binary(image, skeletons[[method]], main = method)
if (!is.null(distance)) plot_distance(distance, main = "Euclidean distance")
if (!is.null(axis)) plot_distance(axis, main = "medial axis over the distance map")
grDevices::dev.off()
cat("\nWrote", output, "\n")
