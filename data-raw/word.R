# Builds data/word.rda: the word "vasko" drawn in a bold sans-serif face,
# thresholded to a 0/1 integer matrix with a background margin.
# Run from the package root: Rscript data-raw/word.R (needs the png package).
draw_text <- function(text, width, height, cex) {
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = width, height = height, bg = "white")
  graphics::par(mar = c(0, 0, 0, 0))
  graphics::plot.new()
  graphics::text(0.5, 0.5, text, cex = cex, font = 2, family = "sans")
  grDevices::dev.off()
  pixels <- png::readPNG(file)
  grey <- if (length(dim(pixels)) == 3) pixels[, , 1] else pixels
  image <- matrix(as.integer(grey < 0.5), nrow(grey), ncol(grey))
  image
}

word <- draw_text("vasko", width = 240, height = 80, cex = 5)
keep_rows <- which(rowSums(word) > 0)
keep_cols <- which(colSums(word) > 0)
margin <- 3L
rows <- seq(max(1L, min(keep_rows) - margin), min(nrow(word), max(keep_rows) + margin))
cols <- seq(max(1L, min(keep_cols) - margin), min(ncol(word), max(keep_cols) + margin))
word <- word[rows, cols]
storage.mode(word) <- "integer"
save(word, file = "data/word.rda", compress = "xz", version = 2)
