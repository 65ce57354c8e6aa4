test_that("label_components() agrees with a breadth-first search on random images", {
  set.seed(151)
  for (trial in 1:80) {
    size <- sample(1:16, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "blobs", "bars"), 1))
    for (connectivity in c(4, 8)) {
      expect_identical(label_components(image, connectivity),
                       label_by_search(image != 0L, connectivity),
                       info = paste(trial, connectivity))
    }
  }
})

test_that("the compiled labelling takes every non-zero value as foreground and labels background on request", {
  set.seed(152)
  for (trial in 1:30) {
    size <- sample(2:12, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], "noise", odd_values = c(2L, -1L, NA))
    foreground <- is.na(image) | image != 0L
    before <- image
    expect_identical(vasko:::label_components_cpp(image, 8L, 0L), label_by_search(foreground, 8))
    expect_identical(vasko:::label_components_cpp(image, 4L, 1L), label_by_search(!foreground, 4))
    expect_identical(image, before)
  }
})

test_that("label_components() on hand-worked shapes", {
  img <- image_rows(c(1, 1, 0, 0),
                    c(0, 0, 0, 1),
                    c(1, 0, 1, 0),
                    c(1, 0, 0, 0))
  expect_identical(label_components(img),
                   image_rows(c(1, 1, 0, 0),  # numbered down the columns
                              c(0, 0, 0, 3),
                              c(2, 0, 3, 0),
                              c(2, 0, 0, 0)))
  # Joined late: the two arms of a U meet only in the last column, and a
  # comb's teeth only along its back.
  u <- image_rows(c(1, 0, 0, 0, 1), c(1, 0, 0, 0, 1), c(1, 1, 1, 1, 1))
  expect_identical(max(label_components(u, 4)), 1L)
  comb <- image_rows(c(1, 0, 1, 0, 1, 0, 1), c(1, 0, 1, 0, 1, 0, 1), c(1, 1, 1, 1, 1, 1, 1))
  expect_identical(label_components(comb[3:1, ], 4), (comb[3:1, ] != 0L) * 1L)
  cases <- list(matrix(0L, 0, 3), matrix(0L, 3, 0), matrix(0L, 2, 2), matrix(1L, 3, 4),
                matrix(1L, 1, 1), diag(4))
  for (case in cases) {
    expect_identical(label_components(case), label_by_search(case != 0, 8))
  }
  expect_identical(max(label_components(diag(4), 4)), 4L)
})

test_that("label_components() keeps dimnames and refuses a bad connectivity", {
  img <- matrix(c(1L, 0L, 0L, 1L), 2, dimnames = list(c("a", "b"), c("x", "y")))
  expect_identical(dimnames(label_components(img)), dimnames(img))
  for (bad in list(6, NA, c(4, 8), "8")) {
    expect_error(label_components(img, bad), class = "vasko_error_choice")
    expect_error(fill_holes(img, bad), "`connectivity` must be 4 or 8.", fixed = TRUE)
  }
})

test_that("count_pieces() and count_holes() are the component counts of label_components()", {
  set.seed(153)
  for (trial in 1:30) {
    size <- sample(1:12, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "blobs"), 1))
    expect_identical(count_pieces(image), max(c(0L, label_components(image, 8))))
    background <- label_by_search(image == 0L, 4)
    expect_identical(count_holes(image), max(c(0L, background)) - length(touches_border(background)))
  }
})

test_that("label_components() numbers as the pixel-forest labelling did, across run and block boundaries", {
  # Column lengths around the 8, 16 and 64 values packed at a time, runs that
  # start or end at the first and last rows, both classes and connectivities.
  set.seed(154)
  rows <- c(1:3, 7:9, 15:17, 31:33, 63:65, 127:129)
  for (trial in 1:60) {
    size <- c(sample(rows, 1), sample(1:12, 1))
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "blobs", "bars"), 1),
                          odd_values = c(2L, -1L, NA), odd_share = 0.03)
    for (connectivity in c(4L, 8L)) for (background in 0:1) {
      expect_identical(vasko:::label_components_cpp(image, connectivity, background),
                       label_by_pixel_forest(image, connectivity, background == 1L),
                       info = paste(trial, connectivity, background))
    }
  }
})
