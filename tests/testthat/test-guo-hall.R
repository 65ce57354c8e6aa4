test_that("guo_hall thins the worked examples", {
  square <- image_rows(
    c(0, 0, 0, 0),
    c(0, 1, 1, 0),
    c(0, 1, 1, 0),
    c(0, 0, 0, 0)
  )
  # Sub-iteration 0 takes all but the south-west pixel, which then has a
  # single neighbour pair and survives.
  square_left <- image_rows(
    c(0, 0, 0, 0),
    c(0, 0, 0, 0),
    c(0, 1, 0, 0),
    c(0, 0, 0, 0)
  )
  expect_identical(thin_literal(square, "guo_hall"), square_left)

  block <- image_rows(
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 1, 1, 1, 1, 1, 0),
    c(0, 1, 1, 1, 1, 1, 0),
    c(0, 1, 1, 1, 1, 1, 0),
    c(0, 0, 0, 0, 0, 0, 0)
  )
  midline <- image_rows(
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 1, 1, 1, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0)
  )
  expect_identical(thin_literal(block, "guo_hall"), midline)
  expect_identical(thin_literal(block, "guo_hall", max_iter = 1), midline)
})

test_that("guo_hall counts every non-zero neighbour as set", {
  expect_odd_frame_counts_as_one("guo_hall", seed = 44)
})

test_that("guo_hall matches the literal reference on random images", {
  set.seed(20261221)
  expect_matches_reference(vasko:::guo_hall_cpp, guo_hall_reference, cases = 120)
})
