# Time per pixel of the distance transform and the medial axis as images
# grow, for square, single-row and single-column shapes. Linear time shows
# as a flat time per pixel. Run by hand:
#   R_LIBS=<library with vasko> Rscript bench/distance.R
library(vasko)

blob_image <- function(nrow, ncol) {
  r <- (row(matrix(0L, nrow, ncol)) - nrow / 2) / nrow
  c <- (col(matrix(0L, nrow, ncol)) - ncol / 2) / ncol
  image <- matrix(as.integer(r^2 + c^2 < 0.2 | (abs(r) < 0.05 & abs(c) < 0.45)), nrow, ncol)
  image
}

seconds <- function(expr, repeats = 3) {
  min(replicate(repeats, system.time(force(expr()))[["elapsed"]]))
}

shapes <- list()
for (side in c(500, 1000, 2000, 4000)) {
  shapes[[length(shapes) + 1]] <- c(side, side)
}
for (pixels in c(1e6, 4e6)) {
  shapes[[length(shapes) + 1]] <- c(1, pixels)
  shapes[[length(shapes) + 1]] <- c(pixels, 1)
}

rows <- list()
for (shape in shapes) {
  image <- if (shape[1] == 1 || shape[2] == 1) {
    matrix(rbinom(prod(shape), 1, 0.999), shape[1], shape[2])
  } else {
    blob_image(shape[1], shape[2])
  }
  storage.mode(image) <- "integer"
  timing <- c(
    euclidean = seconds(function() distance_transform(image, "euclidean")),
    cityblock = seconds(function() distance_transform(image, "cityblock")),
    chessboard = seconds(function() distance_transform(image, "chessboard")),
    medial_axis = seconds(function() medial_axis(image))
  )
  rows[[length(rows) + 1]] <- data.frame(
    shape = paste(shape, collapse = " x "),
    t(round(timing * 1e9 / length(image), 1))
  )
}
cat("Nanoseconds per pixel (best of 3):\n")
print(do.call(rbind, rows), row.names = FALSE)
