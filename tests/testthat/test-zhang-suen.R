test_that("zhang_suen wraps its arithmetic on odd pixel values", {
  # Two NA neighbours (-2^31 each) make the products wrap to 0, and B wraps too.
  img <- block_3x3
  img[2, 4] <- NA
  img[4, 4] <- 2L
  expect_identical(thin_literal(img, "zhang_suen"), zhang_suen_reference(img, .Machine$integer.max))
  expect_identical(thin_literal(img, "zhang_suen")[2, 4], NA_integer_)
})
