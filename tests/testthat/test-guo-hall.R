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
  expect_identical(thin(square, "guo_hall"), square_left)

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
  expect_identical(thin(block, "guo_hall"), midline)
  expect_identical(thin(block, "guo_hall", max_iter = 1), midline)
})

test_that("guo_hall counts every non-zero neighbour as set", {
  # Odd values kept on the outer frame are never candidates themselves, so
  # the interior must thin exactly as if they were 1.
  set.seed(44)
  for (i in 1:40) {
    img <- random_image(sample(4:14, 1), sample(4:14, 1), sample(c("noise", "blobs", "bars"), 1))
    frame <- row(img) == 1 | row(img) == nrow(img) | col(img) == 1 | col(img) == ncol(img)
    odd <- img
    odd[frame & img == 1] <- sample(c(2L, -1L, NA_integer_), sum(frame & img == 1), replace = TRUE)
    expected <- thin(img, "guo_hall")
    expected[frame] <- odd[frame]
    expect_identical(thin(odd, "guo_hall"), expected, info = paste("case", i))
  }
})

test_that("guo_hall matches the literal reference on random images", {
  set.seed(20261221)
  for (i in 1:120) {
    nr <- sample(1:14, 1); nc <- sample(1:14, 1)
    odd <- if (i %% 3 == 0) c(2L, -1L, NA_integer_) else integer(0)
    img <- random_image(nr, nc, sample(c("noise", "blobs", "bars"), 1), odd_values = odd)
    limit <- sample(c(1L, 2L, 3L, .Machine$integer.max), 1)
    expect_identical(vasko:::guo_hall_cpp(img, limit), guo_hall_reference(img, limit),
                     info = paste("case", i))
  }
})
