test_that("thin() checks its arguments in R", {
  img <- matrix(0L, 3, 3)
  expect_error(thin(img, "bogus"), "'arg' should be one of")
  expect_error(thin(img, max_iter = c(1, 2)), "`max_iter` must be a single")
  expect_error(thin(img, max_iter = -1), "`max_iter` must be a single")
  expect_error(thin(img, max_iter = NA), "`max_iter` must be a single")
  expect_error(thin(img, max_iter = 1.5), "`max_iter` must be a single")
  expect_error(thin(img, max_iter = "3"), "`max_iter` must be a single")
  expect_error(thin(1:9), "`image` must be a numeric or logical matrix")
  expect_error(thin(matrix("1", 3, 3)), "`image` must be a numeric or logical matrix")
  expect_error(thin(data.frame(x = 1)), "`image` must be a numeric or logical matrix")
})

test_that("thin() runs to convergence by default and stops at max_iter", {
  img <- matrix(0L, 9, 9)
  img[2:8, 2:8] <- 1L
  full <- thin(img)
  expect_identical(thin(full), full)
  expect_identical(thin(img, max_iter = 0), img)
  expect_false(identical(thin(img, max_iter = 1), full))
  expect_identical(thin(img, max_iter = 1e12), full)
})

test_that("thinning_methods() lists every method, the default first", {
  expect_identical(thinning_methods()[1], "zhang_suen")
  expect_length(thinning_methods(), 7)
})
