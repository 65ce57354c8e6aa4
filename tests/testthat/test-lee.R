test_that("lee thins the worked examples", {
  # North pass: top row; east: (2, 3), (3, 3); south: (3, 1), (3, 2); west:
  # nothing, as (2, 1) is left a line end. Rows and columns counted from 0.
  block3 <- matrix(0L, 5, 5)
  block3[2:4, 2:4] <- 1L
  expect_identical(thin_literal(block3, "lee"), image_rows(
    c(0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0),
    c(0, 1, 1, 0, 0),
    c(0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0)
  ))

  block5 <- matrix(0L, 7, 7)
  block5[2:6, 2:6] <- 1L
  inner <- matrix(0L, 7, 7)
  inner[3:5, 3:5] <- 1L
  expect_identical(thin_literal(block5, "lee", max_iter = 1), inner)
  skeleton <- image_rows(
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 1, 1, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0)
  )
  expect_identical(thin_literal(block5, "lee"), skeleton)
  expect_identical(thin_literal(block5, "lee", max_iter = 2), skeleton)

  bar <- matrix(0L, 5, 9)
  bar[2:4, 2:8] <- 1L
  expect_identical(thin_literal(bar, "lee"), image_rows(
    c(0, 0, 0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0, 0, 0),
    c(0, 1, 1, 1, 1, 1, 1, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0, 0, 0)
  ))
})

test_that("lee takes only exactly 0 as background and wraps the neighbour sum", {
  # The centre has background only to the north, if that value is exactly 0.
  for (north in c(0L, -1L, 2L)) {
    img <- image_rows(c(0, north, 0), c(1, 1, 1), c(1, 1, 1))
    expected <- img
    if (north == 0L) expected[2, 2] <- 0L
    expect_identical(thin_literal(img, "lee"), expected, info = north)
  }
  # Two NA neighbours add up to 2^32, which wraps to 0: B = 2, so the centre
  # goes in the north pass.
  img <- image_rows(c(0, 0, 0), c(NA, 1, NA), c(1, 1, 0))
  expected <- img
  expected[2, 2] <- 0L
  expect_identical(thin_literal(img, "lee"), expected)
})

test_that("lee matches the literal reference on random images", {
  set.seed(5)
  expect_matches_reference(vasko:::lee_cpp, lee_reference,
                           c(2L, -1L, NA_integer_, .Machine$integer.max))
})
