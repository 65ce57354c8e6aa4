# The fast paths of Holt, Hilditch and K3M pack 64 pixels of a row into a
# word; K3M's also carries each deletion along the row, bit by bit and from
# word to word, as its row-major scan does. These images cross many words in
# both directions.

row_word_methods <- c("hilditch", "k3m", "holt")

# Strokes of width 1 to 4 at slopes that cross word boundaries at every bit
# position, in both diagonal directions.
diagonal_strokes <- function(nr, nc, slope, width, flip) {
  m <- matrix(0L, nr, nc)
  for (r in seq_len(nr)) {
    centre <- round(r * slope) %% nc + 1
    cols <- centre + seq_len(width) - 1
    cols <- cols[cols <= nc]
    if (flip) cols <- nc - cols + 1
    m[r, cols] <- 1L
  }
  m
}

test_that("fast paths match the literal paths on long strokes across word boundaries", {
  cases <- expand.grid(slope = c(1, 0.5, 2, 1 / 3, 7 / 5), width = 1:4, flip = c(FALSE, TRUE))
  set.seed(21)
  for (method in row_word_methods) {
    fast <- thinning_path(method, "fast")
    literal <- thinning_path(method, "literal")
    for (i in seq_len(nrow(cases))) {
      dims <- if (i %% 2 == 0) c(140, 300) else c(300, 140)
      img <- diagonal_strokes(dims[1], dims[2], cases$slope[i], cases$width[i], cases$flip[i])
      for (limit in c(1L, 2L, 3L, .Machine$integer.max)) {
        expect_identical(fast(img, limit), literal(img, limit),
                         info = paste(method, i, limit))
      }
    }
  }
})

test_that("fast paths match the literal paths on images several words wide and tall", {
  set.seed(22)
  images <- lapply(1:40, function(i) {
    nr <- sample(c(65:70, 127:131, 190:200), 1)
    nc <- sample(c(63:66, 128:130, 250:260), 1)
    random_image(nr, nc, sample(c("noise", "blobs", "bars"), 1))
  })
  # Columns and rows at word edges, through the outermost rows and columns.
  edge_lines <- matrix(0L, 130, 260)
  edge_lines[, c(1, 2, 63:66, 127:130, 191:193, 259, 260)] <- 1L
  edge_lines[c(1, 64, 65, 129, 130), ] <- 1L
  images <- c(images, list(edge_lines, 1L - edge_lines))
  for (method in row_word_methods) {
    fast <- thinning_path(method, "fast")
    literal <- thinning_path(method, "literal")
    for (limit in c(1L, 2L, 3L, .Machine$integer.max)) {
      same <- vapply(images, function(img) identical(fast(img, limit), literal(img, limit)),
                     logical(1))
      expect_identical(which(!same), integer(0), info = paste(method, limit))
    }
  }
})

test_that("fast paths keep the attributes of the input", {
  img <- diagonal_strokes(70, 130, 0.5, 3, FALSE)
  dimnames(img) <- list(paste0("r", 1:70), paste0("c", 1:130))
  attr(img, "origin") <- "scan 4"
  for (method in row_word_methods) {
    expect_identical(thinning_path(method, "fast")(img, 5L),
                     thinning_path(method, "literal")(img, 5L), info = method)
  }
})
