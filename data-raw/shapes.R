# Builds the bundled example images other than `word`: data/vessels.rda,
# data/holes.rda, data/mixed.rda and data/handwriting.rda, each a 0/1
# integer matrix with a background margin.
# Run from the package root: Rscript data-raw/shapes.R (needs the png package).

# Pixels within `width / 2` of the segment from (r0, c0) to (r1, c1) become 1.
draw_segment <- function(image, r0, c0, r1, c1, width) {
  reach <- width / 2
  rows <- seq(max(1, floor(min(r0, r1) - reach)), min(nrow(image), ceiling(max(r0, r1) + reach)))
  cols <- seq(max(1, floor(min(c0, c1) - reach)), min(ncol(image), ceiling(max(c0, c1) + reach)))
  r <- rows[row(matrix(0, length(rows), length(cols)))]
  c <- cols[col(matrix(0, length(rows), length(cols)))]
  dr <- r1 - r0; dc <- c1 - c0
  t <- pmin(1, pmax(0, ((r - r0) * dr + (c - c0) * dc) / max(dr^2 + dc^2, 1e-12)))
  near <- (r - r0 - t * dr)^2 + (c - c0 - t * dc)^2 <= reach^2
  image[cbind(r[near], c[near])] <- 1L
  image
}

# The bounding box of the foreground with a margin of background.
crop <- function(image, margin = 4) {
  rows <- range(which(rowSums(image) > 0))
  cols <- range(which(colSums(image) > 0))
  out <- matrix(0L, diff(rows) + 1 + 2 * margin, diff(cols) + 1 + 2 * margin)
  out[margin + seq_len(diff(rows) + 1), margin + seq_len(diff(cols) + 1)] <-
    image[rows[1]:rows[2], cols[1]:cols[2]]
  out
}

draw_disc <- function(image, r0, c0, radius, value = 1L) {
  inside <- (row(image) - r0)^2 + (col(image) - c0)^2 <= radius^2
  image[inside] <- value
  image
}

# A branching vessel- or root-like network: a trunk that forks again and
# again, each branch narrower and shorter, with a little wobble.
vessels <- local({
  set.seed(12)
  image <- matrix(0L, 320, 320)
  grow <- function(image, r, c, angle, length, width, depth) {
    pieces <- 4
    for (k in seq_len(pieces)) {
      angle <- angle + rnorm(1, 0, 0.08)
      r1 <- r - cos(angle) * length / pieces
      c1 <- c + sin(angle) * length / pieces
      image <- draw_segment(image, r, c, r1, c1, width)
      r <- r1; c <- c1
    }
    if (depth == 0) return(image)
    for (turn in c(-1, 1)) {
      spread <- runif(1, 0.35, 0.6)
      image <- grow(image, r, c, angle + turn * spread, length * runif(1, 0.62, 0.78),
                    max(2, width * 0.7), depth - 1)
    }
    image
  }
  crop(grow(image, 300, 160, 0, 58, 13, 5))
})

# A plate with holes of several sizes: round ones, a slot and a ring with
# a hole inside a hole.
holes <- local({
  image <- matrix(0L, 120, 160)
  inside <- row(image) >= 6 & row(image) <= 115 & col(image) >= 6 & col(image) <= 155
  corner <- function(r0, c0) (row(image) - r0)^2 + (col(image) - c0)^2 > 14^2 &
    (abs(row(image) - r0) <= 14 & abs(col(image) - c0) <= 14) &
    ((row(image) < r0) == (r0 < 60)) & ((col(image) < c0) == (c0 < 80))
  image[inside] <- 1L
  for (r0 in c(20, 101)) for (c0 in c(20, 141)) image[corner(r0, c0)] <- 0L
  image <- draw_disc(image, 38, 40, 16, 0L)
  image <- draw_disc(image, 38, 40, 7, 1L)
  image <- draw_disc(image, 38, 40, 3, 0L)
  image <- draw_disc(image, 85, 35, 9, 0L)
  image <- draw_disc(image, 30, 120, 6, 0L)
  image <- draw_disc(image, 60, 90, 4, 0L)
  for (r in seq(82, 92)) image[r, 70:135] <- 0L
  image
})

# Thick and thin together: a large disc joined by a one-pixel line to a
# bar eight pixels wide, a wedge that narrows from 22 pixels to a point,
# and a thin zigzag.
mixed <- local({
  image <- matrix(0L, 110, 200)
  image <- draw_disc(image, 40, 38, 28)
  image <- draw_segment(image, 40, 66, 40, 112, 1)
  image[36:44, 112:188] <- 1L
  for (c in 20:120) {
    half <- (120 - c) / 100 * 11
    image[round(88 - half):round(88 + half), c] <- 1L
  }
  corners <- cbind(c(64, 96, 64, 96, 64), c(130, 145, 160, 175, 190))
  for (k in 1:4) {
    image <- draw_segment(image, corners[k, 1], corners[k, 2], corners[k + 1, 1],
                          corners[k + 1, 2], 2)
  }
  image
})

# Handwriting: a word in a cursive script face, written with a broad pen
# (the single-stroke face drawn again at every offset within the pen's
# radius).
handwriting <- local({
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 560, height = 170, bg = "white")
  graphics::par(mar = c(0, 0, 0, 0))
  graphics::plot.new()
  graphics::plot.window(c(0, 560), c(0, 170))
  pen <- expand.grid(dx = -2:2, dy = -2:2)
  pen <- pen[pen$dx^2 + pen$dy^2 <= 5, ]
  for (k in seq_len(nrow(pen))) {
    graphics::text(280 + pen$dx[k], 90 + pen$dy[k], "skeleton",
                   vfont = c("script", "plain"), cex = 6.5)
  }
  grDevices::dev.off()
  grey <- png::readPNG(file)[, , 1]
  crop(matrix(as.integer(grey < 0.5), nrow(grey), ncol(grey)))
})

for (name in c("vessels", "holes", "mixed", "handwriting")) {
  image <- get(name)
  storage.mode(image) <- "integer"
  assign(name, image)
  save(list = name, file = file.path("data", paste0(name, ".rda")), compress = "xz", version = 2)
}
