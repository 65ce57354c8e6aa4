test_that("zhang_suen thins the worked examples", {
  square <- image_rows(
    c(0, 0, 0, 0),
    c(0, 1, 1, 0),
    c(0, 1, 1, 0),
    c(0, 0, 0, 0)
  )
  expect_identical(thin_literal(square, "zhang_suen"), matrix(0L, 4, 4))

  block <- image_rows(
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 1, 1, 1, 1, 1, 0),
    c(0, 1, 1, 1, 1, 1, 0),
    c(0, 1, 1, 1, 1, 1, 0),
    c(0, 0, 0, 0, 0, 0, 0)
  )
  expected <- image_rows(
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 1, 1, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 0)
  )
  expect_identical(thin_literal(block, "zhang_suen"), expected)
  expect_identical(thin_literal(block, "zhang_suen", max_iter = 1), expected)

  # Isolated pixels and line ends survive; all-one images have no border to erode.
  dots <- image_rows(c(0, 0, 0, 0, 0), c(0, 1, 0, 0, 0), c(0, 0, 0, 0, 0), c(0, 0, 1, 1, 1), c(0, 0, 0, 0, 0))
  expect_identical(thin_literal(dots, "zhang_suen"), dots)
  expect_identical(thin_literal(matrix(1L, 6, 5), "zhang_suen"), matrix(1L, 6, 5))
})

test_that("zhang_suen wraps its arithmetic on odd pixel values", {
  # Two NA neighbours (-2^31 each) make the products wrap to 0, and B wraps too.
  img <- image_rows(
    c(0, 0, 0, 0, 0),
    c(0, 1, 1, 0, 0),
    c(0, 1, 1, 1, 0),
    c(0, 1, 1, 1, 0),
    c(0, 0, 0, 0, 0)
  )
  img[2, 4] <- NA
  img[4, 4] <- 2L
  expect_identical(thin_literal(img, "zhang_suen"), zhang_suen_reference(img, .Machine$integer.max))
  expect_identical(thin_literal(img, "zhang_suen")[2, 4], NA_integer_)
})

test_that("zhang_suen matches the literal reference on random images", {
  set.seed(20261220)
  for (i in 1:120) {
    nr <- sample(1:14, 1); nc <- sample(1:14, 1)
    odd <- if (i %% 3 == 0) c(2L, -1L, NA_integer_) else integer(0)
    img <- random_image(nr, nc, sample(c("noise", "blobs", "bars"), 1), odd_values = odd)
    limit <- sample(c(1L, 2L, 3L, .Machine$integer.max), 1)
    expect_identical(vasko:::zhang_suen_cpp(img, limit), zhang_suen_reference(img, limit),
                     info = paste("case", i))
  }
})
