pad <- function(image) {
  out <- matrix(0L, nrow(image) + 2, ncol(image) + 2)
  out[2:(nrow(image) + 1), 2:(ncol(image) + 1)] <- image
  out
}

test_that("the connected medial axis equals a literal thinning in order of distance", {
  set.seed(181)
  for (trial in 1:70) {
    size <- sample(1:14, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "blobs", "bars"), 1))
    axis <- medial_axis(image)
    expect_identical(axis$skeleton, connected_axis_reference(image), info = paste("trial", trial))
    expect_identical(axis$distance, distance_transform(image))
  }
  # Large distances in a small image take the sorted-buckets order.
  for (size in c(12, 30)) {
    image <- matrix(1L, size, size + 3)
    image[sample.int(length(image), 2)] <- 0L
    expect_identical(medial_axis(image)$skeleton, connected_axis_reference(image))
  }
  odd <- random_image(9, 11, "blobs", odd_values = c(2L, -1L, NA))
  expect_identical(vasko:::connected_medial_axis_cpp(odd)$skeleton, connected_axis_reference(odd))
})

test_that("the connected medial axis keeps pieces and holes, and lies on the foreground", {
  set.seed(182)
  for (trial in 1:40) {
    size <- sample(4:20, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("blobs", "bars", "noise"), 1))
    skeleton <- medial_axis(image)$skeleton
    expect_true(all(skeleton <= image))
    # Outside the image is background to the thinning.
    expect_identical(c(count_pieces(skeleton), count_holes(pad(skeleton))),
                     c(count_pieces(image), count_holes(pad(image))))
  }
})

test_that("the connected medial axis of hand-worked shapes", {
  # A 3 x 5 block: corners go last and keep short branches.
  block <- matrix(0L, 5, 7)
  block[2:4, 2:6] <- 1L
  expect_identical(medial_axis(block)$skeleton,
                   image_rows(c(0, 0, 0, 0, 0, 0, 0),
                              c(0, 1, 0, 0, 0, 1, 0),
                              c(0, 0, 1, 1, 1, 0, 0),
                              c(0, 1, 0, 0, 0, 1, 0),
                              c(0, 0, 0, 0, 0, 0, 0)))
  # A ring keeps its hole; a line is already its own axis.
  ring <- matrix(1L, 9, 9)
  ring[4:6, 4:6] <- 0L
  expect_identical(count_holes(medial_axis(ring)$skeleton), 1L)
  line <- matrix(0L, 3, 8)
  line[2, 2:7] <- 1L
  expect_identical(medial_axis(line)$skeleton, line)
  for (empty in list(matrix(0L, 0, 3), matrix(0L, 3, 0), matrix(0L, 4, 4))) {
    expect_identical(unclass(medial_axis(empty)), list(skeleton = empty, distance = empty * 0))
  }
  # No background: every distance is Inf and the thinning still runs.
  full <- medial_axis(matrix(1L, 5, 6))
  expect_true(all(is.infinite(full$distance)))
  expect_identical(full$skeleton, connected_axis_reference(matrix(1L, 5, 6)))
  expect_error(medial_axis(block, "skeleton"), "`method` must be one of", class = "vasko_error_choice")
})

test_that("medial_axis() matches the literal thinning across 64-row words and with ranked distances", {
  set.seed(512)
  for (nrow in c(63, 64, 65, 66, 127, 128, 129, 130)) {
    image <- random_image(nrow, sample(3:9, 1), sample(c("noise", "blobs", "bars"), 1))
    expect_identical(medial_axis(image)$skeleton, connected_axis_reference(image), info = nrow)
  }
  # Squared distances up to 99^2 + 199^2: too spread for a histogram of keys.
  far <- matrix(1L, 100, 200)
  far[1, 1] <- 0L
  far[60:64, 150:152] <- 0L
  expect_identical(medial_axis(far)$skeleton, connected_axis_reference(far))
})

test_that("medial_axis() with a spacing keeps the pixel-grid axis and measures in real units in one call", {
  set.seed(71)
  spacings <- list(c(1, 2), c(0.5, 1), c(1.5, 0.25), 3, c(1e150, 2e150), c(1e-200, 3e-200))
  for (i in 1:18) {
    img <- random_image(sample(3:40, 1), sample(3:40, 1), c("blobs", "noise", "bars")[i %% 3 + 1])
    s <- spacings[[i %% length(spacings) + 1]]
    axis <- medial_axis(img, spacing = s)
    info <- paste(i, paste(s, collapse = " "))
    expect_identical(axis$skeleton, medial_axis(img)$skeleton, info = info)
    expect_identical(axis$distance, distance_transform(img, spacing = s), info = info)
  }
})
