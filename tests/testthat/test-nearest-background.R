# The checks that hold whatever pixel a tie picks: the pixel returned is
# background and lies at the distance the distance transform gives.
expect_nearest_background <- function(img, spacing, info) {
  img <- foreground_of(img)
  nearest <- nearest_background(img, spacing = spacing)
  s <- rep_len(spacing, 2)
  expect_named(nearest, c("row", "col"))
  expect_type(nearest$row, "integer")
  expect_type(nearest$col, "integer")
  d <- distance_transform(img, spacing = spacing)
  if (length(img) > 0 && all(is_distance_foreground(img))) {
    expect_identical(nearest, list(row = array(NA_integer_, dim(img)), col = array(NA_integer_, dim(img))),
                     info = info)
    return(invisible())
  }
  expect_false(anyNA(nearest$row) || anyNA(nearest$col), info = info)
  expect_true(all(!is_distance_foreground(img[cbind(as.vector(nearest$row), as.vector(nearest$col))])),
              info = info)
  from <- distance_metrics$euclidean(row(img) - nearest$row, col(img) - nearest$col, s)
  expect_identical(from, d, info = info)
  background <- which(!is_distance_foreground(img))
  expect_identical(nearest$row[background], row(img)[background], info = info)
  expect_identical(nearest$col[background], col(img)[background], info = info)
}

test_that("nearest_background() returns background pixels at the transform's distance", {
  set.seed(41)
  spacings <- list(1, c(1, 1), c(2, 1), c(0.5, 1.5), c(0.7, 1.3))
  for (i in 1:96) {
    img <- distance_test_image(i)
    s <- spacings[[i %% length(spacings) + 1]]
    expect_nearest_background(img, s, paste("case", i, toString(s), paste(dim(img), collapse = " x ")))
  }
  for (i in 1:24) {
    img <- sized_distance_image(i)
    expect_nearest_background(img, spacings[[i %% length(spacings) + 1]],
                              paste("sized case", i, paste(dim(img), collapse = " x ")))
  }
})

test_that("nearest_background() gives the hand-worked pixels", {
  img <- image_rows(
    c(0, 1, 1, 1, 1),
    c(1, 1, 1, 1, 1),
    c(1, 1, 1, 1, 0)
  )
  nearest <- nearest_background(img)
  # Only (3, 5) is nearer to the right half; (2, 3) is sqrt(5) from both.
  expect_identical(nearest$row[, 5], c(3L, 3L, 3L))
  expect_identical(nearest$col[, 1], c(1L, 1L, 1L))
  expect_identical(nearest$row[1, 1:2], c(1L, 1L))
  # Tall pixels: a step of one row costs 5, so the first row stays with
  # its own background pixel, which in square pixels it leaves at (1, 4).
  tall <- image_rows(c(0, 1, 1, 1, 1, 1), c(1, 1, 1, 1, 1, 0))
  expect_identical(nearest_background(tall, spacing = c(5, 1))$col[1, 1:5], rep(1L, 5))
  expect_identical(nearest_background(tall, spacing = c(5, 1))$col[2, 2:6], rep(6L, 5))
  expect_identical(nearest_background(tall)$col[1, 4], 6L)
})

test_that("nearest_background() keeps dimnames, handles empty images and checks its arguments", {
  img <- matrix(c(1L, 0L, 1L, 1L), 2, 2, dimnames = list(c("a", "b"), c("x", "y")))
  nearest <- nearest_background(img)
  expect_identical(lapply(nearest, dimnames), list(row = dimnames(img), col = dimnames(img)))
  expect_identical(unname(nearest$row), matrix(2L, 2, 2))
  expect_identical(unname(nearest$col), matrix(1L, 2, 2))
  for (empty in list(matrix(integer(0), 0, 3), matrix(integer(0), 4, 0))) {
    expect_identical(nearest_background(empty), list(row = empty, col = empty))
  }
  expect_error(nearest_background(img, spacing = -1), class = "vasko_error_spacing")
  expect_error(nearest_background(1:4), "`image` must be")
})
