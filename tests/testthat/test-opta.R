test_that("opta thins the worked examples", {
  # West, east, north and south pass each take one side's middle pixel.
  block3 <- matrix(0L, 5, 5)
  block3[2:4, 2:4] <- 1L
  expect_identical(thin_literal(block3, "opta"), image_rows(
    c(0, 0, 0, 0, 0),
    c(0, 1, 0, 1, 0),
    c(0, 0, 1, 0, 0),
    c(0, 1, 0, 1, 0),
    c(0, 0, 0, 0, 0)
  ))

  block5 <- matrix(0L, 7, 7)
  block5[2:6, 2:6] <- 1L
  expect_identical(thin_literal(block5, "opta", max_iter = 1), image_rows(
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 1, 0, 0, 0, 1, 0),
    c(0, 0, 1, 1, 1, 0, 0),
    c(0, 0, 1, 1, 1, 0, 0),
    c(0, 0, 1, 1, 1, 0, 0),
    c(0, 1, 0, 0, 0, 1, 0),
    c(0, 0, 0, 0, 0, 0, 0)
  ))
  diagonals <- image_rows(
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 1, 0, 0, 0, 1, 0),
    c(0, 0, 1, 0, 1, 0, 0),
    c(0, 0, 0, 1, 0, 0, 0),
    c(0, 0, 1, 0, 1, 0, 0),
    c(0, 1, 0, 0, 0, 1, 0),
    c(0, 0, 0, 0, 0, 0, 0)
  )
  expect_identical(thin_literal(block5, "opta"), diagonals)
  expect_identical(thin_literal(block5, "opta", max_iter = 2), diagonals)

  bar <- matrix(0L, 5, 9)
  bar[2:4, 2:8] <- 1L
  expect_identical(thin_literal(bar, "opta"), image_rows(
    c(0, 0, 0, 0, 0, 0, 0, 0, 0),
    c(0, 1, 0, 0, 0, 0, 0, 1, 0),
    c(0, 0, 1, 1, 1, 1, 1, 0, 0),
    c(0, 1, 0, 0, 0, 0, 0, 1, 0),
    c(0, 0, 0, 0, 0, 0, 0, 0, 0)
  ))
})

test_that("opta reads odd values with wrapping 32-bit edge conditions", {
  # West pass only (north, east and south are set). Factor 1 of the west
  # edge condition is P2 + (1 - P9) = 2 - P9, which must stay > 0 after
  # wrapping: NA and values near it wrap past 2^31 to a negative sum.
  north_west <- list(
    list(0L, TRUE), list(1L, TRUE), list(-1L, TRUE), list(2L, FALSE), list(3L, FALSE),
    list(NA_integer_, FALSE), list(-2147483647L, FALSE), list(-2147483646L, FALSE),
    list(-2147483645L, TRUE)
  )
  for (case in north_west) {
    img <- image_rows(c(case[[1]], 1, 0), c(0, 1, 1), c(0, 1, 0))
    expected <- img
    if (case[[2]]) expected[2, 2] <- 0L
    expect_identical(thin_literal(img, "opta"), expected, info = case[[1]])
  }
  # P6 = -1 makes the direct-neighbour sum 1, so the sum test passes, but
  # factor 4, P6 + (1 - P7) = -P7, holds only for negative P7; the south
  # side is not tested as P6 is not 0.
  for (south_west in c(0L, 1L, -1L)) {
    img <- image_rows(c(0, 1, 0), c(0, 1, 1), c(south_west, -1, 1))
    expected <- img
    if (south_west == -1L) expected[2, 2] <- 0L
    expect_identical(thin_literal(img, "opta"), expected, info = south_west)
  }
})

test_that("opta matches the literal reference on random images", {
  set.seed(7)
  # Denser odd values: they reach the edge conditions' wrapping sums.
  expect_matches_reference(vasko:::opta_cpp, opta_reference,
                           c(2L, 3L, -1L, NA_integer_, -2147483647L, .Machine$integer.max),
                           odd_share = 0.15, cases = 150)
})
