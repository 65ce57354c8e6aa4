# Conventions every routine shares: the result copy, attributes, shapes.

test_that("thinning returns a copy with the input's attributes and leaves the input alone", {
  img <- matrix(0L, 5, 7, dimnames = list(letters[1:5], LETTERS[1:7]))
  img[2:4, 2:6] <- 1L
  attr(img, "note") <- "kept"
  before <- serialize(img, NULL)
  out <- vasko:::zhang_suen_cpp(img, 10L)
  expect_identical(serialize(img, NULL), before)
  expect_identical(dimnames(out), dimnames(img))
  expect_identical(attr(out, "note"), "kept")
  expect_identical(sum(out), 2L)
})

test_that("empty matrices are valid images", {
  for (shape in list(c(0, 4), c(4, 0), c(0, 0))) {
    img <- matrix(integer(0), shape[1], shape[2])
    expect_identical(vasko:::zhang_suen_cpp(img, 5L), img)
  }
})

test_that("checked element access warns at and past the end and never touches memory there", {
  m <- matrix(1:12, 3, 4)
  msg <- "subscript out of bounds (index 12 >= vector size 12)"
  # One warning for the read, one for the write; the write is dropped.
  expect_warning(expect_warning(res <- vasko:::checked_access_cpp(m, 12), msg, fixed = TRUE),
                 msg, fixed = TRUE)
  expect_identical(res, list(read = 0L, image = m))
  expect_no_warning(res <- vasko:::checked_access_cpp(m, 11))
  expect_identical(res$read, 12L)
  expect_identical(res$image, replace(m, 12, 99L))
  # A negative offset stays silent but is still kept out of memory.
  expect_no_warning(res <- vasko:::checked_access_cpp(m, -1))
  expect_identical(res, list(read = 0L, image = m))
  expect_identical(m, matrix(1:12, 3, 4))
})
