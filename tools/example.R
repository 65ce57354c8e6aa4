# Installs what vasko needs, installs vasko from this folder, thins the
# bundled image with every method and writes example-thinning.png.
# Run from the repository root: Rscript tools/example.R
if (is.null(getOption("repos")) || identical(unname(getOption("repos")["CRAN"]), "@CRAN@")) {
  utils::chooseCRANmirror(ind = 1)
}
if (!requireNamespace("Rcpp", quietly = TRUE)) utils::install.packages("Rcpp")

library_dir <- file.path(getwd(), "lib")
dir.create(library_dir, showWarnings = FALSE)
status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(library_dir)), "."))
if (status != 0) stop("installing vasko failed")
.libPaths(c(library_dir, .libPaths()))
library(vasko)

# A console view: every `step`-th pixel, # for foreground.
show_console <- function(image, step = 3) {
  rows <- seq(1, nrow(image), by = step)
  cols <- seq(1, ncol(image), by = step)
  for (r in rows) cat(ifelse(image[r, cols] != 0, "#", "."), "\n", sep = "")
}

methods <- thinning_methods()
image <- vasko::word
cat("The bundled image `word` (", nrow(image), " x ", ncol(image), "), every third pixel:\n", sep = "")
show_console(image)
skeletons <- list()
for (method in methods) {
  skeletons[[method]] <- tryCatch(thin(image, method), error = function(e) NULL)
}
available <- names(Filter(Negate(is.null), skeletons))
cat("\nZhang-Suen skeleton, every third pixel:\n")
show_console(skeletons[["zhang_suen"]])
for (method in available) {
  cat(sprintf("%-10s %5d of %5d pixels left\n", method, sum(skeletons[[method]]), sum(image)))
}

draw <- function(image, skeleton, title) {
  shown <- image + (skeleton != 0)
  graphics::image(t(shown[nrow(shown):1, , drop = FALSE]), col = c("white", "grey80", "firebrick"),
                  breaks = c(-0.5, 0.5, 1.5, 2.5), axes = FALSE, asp = nrow(shown) / ncol(shown))
  graphics::title(title)
}
output <- file.path(getwd(), "example-thinning.png")
grDevices::png(output, width = 900, height = 260 * length(available), res = 110)
graphics::par(mfrow = c(length(available), 1), mar = c(0.5, 0.5, 2, 0.5))
for (method in available) draw(image, skeletons[[method]], method)
grDevices::dev.off()
cat("\nWrote", output, "\n")
