# The fast paths of Holt and Hilditch work on 8 x 8 tiles and read a helper
# plane (edge pixels, A == 1) one pixel past the neighbourhood, in the tiles
# next door; K3M's packs 64 pixels of a row into a word and carries each
# deletion along the row, bit by bit and from word to word, as its row-major
# scan does. These images cross many words and tiles in both directions.

row_word_methods <- c("hilditch", "k3m", "holt")

# The fast paths of a method: Holt's and Hilditch's have a second engine,
# which large images get, and which runs here on any image.
fast_paths_of <- function(method) if (method == "k3m") "fast" else c("fast", "wavefront")

# The fast paths of each method against its literal path on every image,
# after 1, 2, 3 and all iterations; a failure names the images (or their
# positions) that differ.
expect_paths_agree <- function(images) {
  labels <- if (is.null(names(images))) seq_along(images) else names(images)
  for (method in row_word_methods) {
    literal <- thinning_path(method, "literal")
    for (path in fast_paths_of(method)) {
      fast <- thinning_path(method, path)
      for (limit in c(1L, 2L, 3L, .Machine$integer.max)) {
        same <- vapply(images, function(img) identical(fast(img, limit), literal(img, limit)),
                       logical(1))
        expect_identical(labels[!same], labels[0], info = paste(method, path, limit))
      }
    }
  }
}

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
  images <- lapply(seq_len(nrow(cases)), function(i) {
    dims <- if (i %% 2 == 0) c(140, 300) else c(300, 140)
    diagonal_strokes(dims[1], dims[2], cases$slope[i], cases$width[i], cases$flip[i])
  })
  expect_paths_agree(images)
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
  expect_paths_agree(images)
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

test_that("window rules read their helper planes across tile and word borders", {
  # Two-pixel-thick bars and 2 x 2 squares are what Holt's and Hilditch's
  # extra conditions keep; here they sit at every offset against the tile
  # grid, so the deciding pixel and its helper neighbour fall into different
  # tiles in turn. Some run into the outermost rows and columns.
  images <- list()
  for (ro in c(0:17, 62:66)) for (co in c(0:17, 62:66)) {
    if ((ro + co) %% 3 != 0 && ro < 60 && co < 60) next
    m <- matrix(0L, 70, 70)
    rows <- pmin(ro + 1:2, 70); cols <- pmin(co + 1:2, 70)
    m[rows, pmin(co + 1:9, 70)] <- 1L          # a horizontal bar
    m[pmin(ro + 1:9, 70), cols] <- 1L          # a vertical bar
    m[pmin(ro + 12:13, 70), pmin(co + 12:13, 70)] <- 1L  # a square
    images[[paste(ro, co)]] <- m
  }
  # Shapes only in the last rows or columns, on sides at word and tile edges.
  for (side in c(1, 2, 63, 64, 65, 127, 129)) {
    m <- matrix(0L, side, 70)
    m[max(1, side - 1):side, 5:60] <- 1L
    images[[paste("last rows", side)]] <- m
    images[[paste("last columns", side)]] <- t(m)
  }
  expect_paths_agree(images)
})

# With thin()'s default border the window rules read helpers of the zero
# tiles around the image; the reference is the literal path on the image
# padded with one row and column of 0 on each side, cropped back.
on_padding <- function(thin_path) {
  function(image, max_iter) {
    inside <- list(seq_len(nrow(image)) + 1L, seq_len(ncol(image)) + 1L)
    padded <- matrix(0L, nrow(image) + 2L, ncol(image) + 2L)
    padded[inside[[1]], inside[[2]]] <- image
    thin_path(padded, max_iter)[inside[[1]], inside[[2]], drop = FALSE]
  }
}

test_that("window rules on background match the padded literal path at the image's edges", {
  set.seed(24)
  sides <- c(1, 2, 3, 63, 64, 65, 127, 129)
  images <- list()
  # Two-pixel-thick bars and 2 x 2 squares flush with each side and corner,
  # where a deciding pixel's helper neighbour lies outside the image.
  for (nr in sides) for (nc in sample(sides, 3)) {
    m <- matrix(0L, nr, nc)
    m[pmin(1:2, nr), ] <- 1L
    m[, pmax(nc - 1:0, 1)] <- 1L
    images[[paste("top and right", nr, nc)]] <- m
    m <- matrix(0L, nr, nc)
    m[pmax(nr - 1:0, 1), ] <- 1L
    m[, pmin(1:2, nc)] <- 1L
    images[[paste("bottom and left", nr, nc)]] <- m
    m <- matrix(0L, nr, nc)
    for (r in c(1, max(1, nr - 1))) for (c in c(1, max(1, nc - 1))) {
      m[pmin(r + 0:1, nr), pmin(c + 0:1, nc)] <- 1L
    }
    images[[paste("corner squares", nr, nc)]] <- m
    images[[paste("noise", nr, nc)]] <- random_image(nr, nc, "noise")
    images[[paste("full", nr, nc)]] <- matrix(1L, nr, nc)
  }
  limits <- c(1L, 2L, .Machine$integer.max)
  for (method in c("holt", "hilditch")) {
    on_background <- thinning_path(method, "background")
    reference <- on_padding(thinning_path(method, "literal"))
    for (limit in limits) {
      same <- vapply(images, function(img) identical(on_background(img, limit),
                                                     reference(img, limit)), logical(1))
      expect_identical(names(images)[!same], character(0), info = paste(method, limit))
    }
  }
})

test_that("window rules agree with the literal paths over many iterations on wide images", {
  # The wavefront engine runs eight iterations at once, each a few tile
  # columns behind the one before; the limits stop just before, at and
  # after the ends of such groups.
  set.seed(26)
  images <- wide_thick_images()
  for (method in c("hilditch", "holt")) {
    literal <- thinning_path(method, "literal")
    for (path in fast_paths_of(method)) {
      fast <- thinning_path(method, path)
      for (limit in c(7L, 8L, 9L, 16L, 17L, 25L, .Machine$integer.max)) {
        same <- vapply(images, function(img) identical(fast(img, limit), literal(img, limit)),
                       logical(1))
        expect_identical(names(images)[!same], character(0), info = paste(method, path, limit))
      }
    }
  }
})
