# Images far larger than the rest of the suite uses: offsets beyond 2^24,
# lines of ten million pixels (a stack buffer the length of a line would
# overflow), and shapes placed at the far end of storage.

large_thinning_methods <- thinning_methods()

# Shapes with a zero margin of two pixels: every rule reads at most two
# pixels beyond a candidate, so a tile thins, and measures, the same
# wherever it sits in an image of zeros.
margin_tile <- function(seed) {
  set.seed(seed)
  tile <- matrix(0L, 14, 14)
  tile[3:12, 3:12] <- random_image(10, 10, "blobs")
  tile
}

place_tiles <- function(nrow, ncol, tiles, corners) {
  img <- matrix(0L, nrow, ncol)
  for (i in seq_along(tiles)) {
    at <- corners[[i]]
    img[at[1] + 0:13, at[2] + 0:13] <- tiles[[i]]
  }
  img
}

window <- function(img, at) img[at[1] + 0:13, at[2] + 0:13]

test_that("thinning and distance routines handle a 4096 x 4096 image with shapes at both ends", {
  skip_on_cran()
  n <- 4096L
  tiles <- list(margin_tile(1), margin_tile(2), margin_tile(3))
  corners <- list(c(1L, 1L), c(2000L, 3000L), c(n - 13L, n - 13L))
  img <- place_tiles(n, n, tiles, corners)
  outside <- img == 0L
  for (corner in corners) outside[corner[1] + 0:13, corner[2] + 0:13] <- FALSE

  for (method in large_thinning_methods) {
    routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
    out <- routine(img, .Machine$integer.max)
    expect_identical(dim(out), dim(img))
    for (i in seq_along(tiles)) {
      expect_identical(window(out, corners[[i]]), routine(tiles[[i]], .Machine$integer.max),
                       label = paste(method, "tile", i))
    }
    expect_true(all(out[outside] == 0L), label = method)
  }

  for (metric in 0:2) {
    out <- vasko:::distance_transform_cpp(img, metric)
    for (i in seq_along(tiles)) {
      expect_identical(window(out, corners[[i]]), vasko:::distance_transform_cpp(tiles[[i]], metric),
                       label = paste("metric", metric, "tile", i))
    }
    expect_true(all(out[outside] == 0))
  }
  axis <- vasko:::medial_axis_cpp(img)
  for (i in seq_along(tiles)) {
    small <- vasko:::medial_axis_cpp(tiles[[i]])
    expect_identical(window(axis$skeleton, corners[[i]]), small$skeleton)
    expect_identical(window(axis$distance, corners[[i]]), small$distance)
  }
})

test_that("distance routines measure across a whole 4096 x 4096 image", {
  skip_on_cran()
  n <- 4096L
  # The only background pixel is the last one in storage.
  img <- matrix(1L, n, n)
  img[n, n] <- 0L
  dr <- (n - 1L) - (row(img) - 1L)
  dc <- (n - 1L) - (col(img) - 1L)
  expect_identical(vasko:::distance_transform_cpp(img, 0L), sqrt(dr^2 + dc^2))
  expect_identical(vasko:::distance_transform_cpp(img, 1L), (dr + dc) * 1)
  expect_identical(vasko:::distance_transform_cpp(img, 2L), pmax(dr, dc) * 1)
  axis <- vasko:::medial_axis_cpp(img)
  expect_identical(axis$distance, sqrt(dr^2 + dc^2))
  # Inside, the squared distance falls strictly along every direction
  # towards the last pixel, so only pixels with an outside neighbour (-1)
  # are ridge points: the frame of the image, less the background pixel.
  expected <- matrix(0L, n, n)
  expected[c(1, n), ] <- 1L
  expected[, c(1, n)] <- 1L
  expected[n, n] <- 0L
  expect_identical(axis$skeleton, expected)
})

test_that("routines handle lines of ten million pixels in both orientations", {
  skip_on_cran()
  len <- 1e7
  line <- rep(1L, len)
  zeros <- c(1, 2e6, 7e6)
  line[zeros] <- 0L
  # Distance along the line to the nearest 0, from the last 0 before and
  # the first 0 after each pixel.
  index <- seq_len(len)
  before <- cummax(ifelse(line == 0L, index, -Inf))
  after <- rev(cummin(rev(ifelse(line == 0L, index, Inf))))
  along <- pmin(index - before, after - index)
  # Skeleton classes: the two ends of each run of 1s (1), the rest path (2).
  classes <- ifelse(line == 0L, 0L, 2L)
  classes[c(zeros[-1] - 1, zeros + 1, len)] <- 1L

  for (shape in list(c(1, len), c(len, 1))) {
    img <- matrix(line, shape[1], shape[2])
    expected <- matrix(along, shape[1], shape[2])
    for (method in large_thinning_methods) {
      routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
      # No pixel of a one-pixel line is interior.
      expect_identical(routine(img, .Machine$integer.max), img, label = method)
    }
    for (metric in 0:2) {
      expect_identical(vasko:::distance_transform_cpp(img, metric), expected,
                       label = paste("metric", metric, "shape", shape[1]))
    }
    axis <- vasko:::medial_axis_cpp(img)
    expect_identical(axis$distance, expected)
    expect_identical(axis$skeleton, img)
    expect_identical(vasko:::skeleton_classes_cpp(img), matrix(classes, shape[1], shape[2]))
  }
})
