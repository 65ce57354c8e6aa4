test_that("medial_axis() gives the hand-worked skeletons and distances", {
  block <- block_3x5
  block_skeleton <- image_rows(
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 1, 1, 0, 1, 1, 0),
    c(0, 1, 1, 1, 1, 1, 0),
    c(0, 1, 1, 0, 1, 1, 0),
    c(0, 0, 0, 0, 0, 0, 0)
  )
  block_distance <- block * 1.0
  block_distance[3, 3:5] <- 2
  # Other foreground values behave like 1 and are marked with 1.
  odd_block <- block
  odd_block[2, 2] <- 2L; odd_block[3, 4] <- -7L; odd_block[4, 6] <- NA

  square <- block_3x3
  square_distance <- square * 1.0
  square_distance[3, 3] <- 2

  # Squared distances 9, 4, 1, 0 down the rows.
  bottom_edge <- image_rows(c(1, 1, 1), c(1, 1, 1), c(1, 1, 1), c(0, 0, 0))
  bottom_skeleton <- image_rows(c(1, 1, 1), c(1, 0, 1), c(1, 0, 1), c(0, 0, 0))

  row <- image_rows(c(1, 1, 0, 1, 1))

  # Without background every distance is Inf, and outside the image counts
  # below Inf, so exactly the border pixels are on the axis.
  full <- matrix(1L, 4, 5)
  full_skeleton <- full
  full_skeleton[2:3, 2:4] <- 0L

  cases <- list(
    block = list(block, block_skeleton, block_distance),
    odd_block = list(odd_block, block_skeleton, block_distance),
    square = list(square, square, square_distance),
    bottom_edge = list(bottom_edge, bottom_skeleton, sqrt(image_rows(c(9, 9, 9), c(4, 4, 4), c(1, 1, 1), c(0, 0, 0)) * 1.0)),
    row = list(row, row, matrix(c(2, 1, 0, 1, 2), 1, 5)),
    column = list(t(row), t(row), matrix(c(2, 1, 0, 1, 2), 5, 1)),
    full = list(full, full_skeleton, matrix(Inf, 4, 5)),
    all_zero = list(matrix(0L, 3, 4), matrix(0L, 3, 4), matrix(0, 3, 4)),
    one_zero = list(matrix(0L, 1, 1), matrix(0L, 1, 1), matrix(0, 1, 1)),
    one_na = list(matrix(NA_integer_, 1, 1), matrix(1L, 1, 1), matrix(Inf, 1, 1)),
    no_rows = list(matrix(integer(0), 0, 3), matrix(integer(0), 0, 3), matrix(numeric(0), 0, 3)),
    no_cols = list(matrix(integer(0), 4, 0), matrix(integer(0), 4, 0), matrix(numeric(0), 4, 0))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    expect_identical(unclass(medial_axis(foreground_of(case[[1]]), "ridge")), list(skeleton = case[[2]], distance = case[[3]]),
                     info = name)
  }
})

test_that("medial_axis() matches the ridge test on brute-force distances", {
  set.seed(32)
  for (i in 1:96) {
    img <- distance_test_image(i)
    before <- img
    expect_identical(unclass(medial_axis(foreground_of(img), "ridge")), medial_axis_reference(img),
                     info = paste("case", i, paste(dim(img), collapse = " x ")))
    expect_identical(img, before)
  }
})

test_that("medial_axis() with a spacing takes the ridges of the distance in real units", {
  set.seed(33)
  spacings <- list(c(1, 2), c(0.5, 1), c(1.5, 0.25), 3)
  for (i in 1:48) {
    img <- foreground_of(distance_test_image(i))
    s <- spacings[[i %% length(spacings) + 1]]
    expect_identical(unclass(medial_axis(img, "ridge", spacing = s)), medial_axis_reference(img, rep_len(s, 2)),
                     info = paste("case", i, toString(s), paste(dim(img), collapse = " x ")))
  }
  img <- random_image(40, 30, "blobs")
  expect_identical(medial_axis(img, spacing = c(1, 1)), medial_axis(img))
  expect_identical(medial_axis(img, spacing = 2)$skeleton, medial_axis(img)$skeleton)
  expect_error(medial_axis(img, spacing = NA), class = "vasko_error_spacing")
})

test_that("medial_axis() matches the reference on images of awkward sizes", {
  set.seed(34)
  for (i in 1:30) {
    img <- foreground_of(sized_distance_image(i))
    expect_identical(unclass(medial_axis(img, "ridge")), medial_axis_reference(img),
                     info = paste("case", i, paste(dim(img), collapse = " x ")))
  }
})

test_that("both medial axes stay exact on sides that are not whole groups of rows", {
  # Noise keeps background near every pixel (the short column window of the
  # distance transform); the dense image needs the full envelope.
  set.seed(11)
  for (dims in list(c(65, 63), c(129, 5), c(3, 127), c(64, 66))) {
    for (share in c(0.6, 0.98)) {
      img <- matrix(rbinom(prod(dims), 1, share), dims[1], dims[2])
      storage.mode(img) <- "integer"
      info <- paste(dims[1], "x", dims[2], share)
      expect_identical(unclass(medial_axis(img, "ridge")), medial_axis_reference(img), info = info)
      expect_identical(medial_axis(img)$skeleton, connected_axis_reference(img), info = info)
    }
  }
})

test_that("the connected medial axis keeps its order where distances are many", {
  # Squared distances up to several thousand: the visiting order is sorted
  # range by range, by counting within large ranges.
  set.seed(12)
  corner <- matrix(1L, 60, 64)
  corner[60, 64] <- 0L
  holes <- matrix(1L, 70, 50)
  holes[sample(length(holes), 4)] <- 0L
  for (img in list(corner, holes, t(holes))) {
    expect_identical(medial_axis(img)$skeleton, connected_axis_reference(img))
  }
})

test_that("the connected medial axis keeps its order on long strips and wide images", {
  # Distances far beyond the pixel count: distinct distances found by
  # sorting rather than by a bitmap.
  strip <- matrix(1L, 2, 1500)
  strip[1, 1] <- 0L
  strip[2, 900] <- 0L
  expect_identical(medial_axis(strip)$skeleton, connected_axis_reference(strip))

  # Over 16384 columns the keys take 64 bits. A shape whose last column is
  # background has the same distances, order and axis wherever the image
  # goes on beyond it.
  set.seed(13)
  for (shape in list(matrix(1L, 3, 200), matrix(rbinom(600, 1, 0.7), 3, 200))) {
    shape[, 200] <- 0L
    storage.mode(shape) <- "integer"
    wide <- matrix(0L, 3, 16500)
    wide[, 1:200] <- shape
    axis <- medial_axis(wide)$skeleton
    expect_identical(axis[, 1:200], connected_axis_reference(shape))
    expect_identical(sum(axis[, -(1:200)]), 0L)
  }
})
