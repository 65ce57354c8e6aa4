# The summary of an image's values must not depend on how R stores them:
# integer and logical images (whose 0/1 case has a quick path) against the
# same values as doubles, which always take the general loop.

test_that("pixel values of integer and logical images match their doubles", {
  set.seed(31)
  cases <- list(
    zero_one = matrix(rbinom(1000, 1, 0.3), 40),
    all_zero = matrix(0L, 7, 9),
    all_one = matrix(1L, 3, 3),
    odd_length = matrix(rbinom(13, 1, 0.5), 13, 1),
    single = matrix(1L, 1, 1),
    empty = matrix(integer(0), 0, 3),
    mask_255 = matrix(sample(c(0L, 255L), 100, replace = TRUE), 10),
    with_two = replace(matrix(rbinom(100, 1, 0.5), 10), 57, 2L),
    with_na = replace(matrix(rbinom(100, 1, 0.5), 10), 99, NA),
    negative = replace(matrix(rbinom(30, 1, 0.5), 5), 30, -1L),
    wide_range = matrix(c(0L, 1L, .Machine$integer.max, -.Machine$integer.max), 2)
  )
  for (name in names(cases)) {
    img <- cases[[name]]
    storage.mode(img) <- "integer"
    reference <- vasko:::pixel_values_cpp(img + 0)
    expect_identical(vasko:::pixel_values_cpp(img), reference, info = name)
    if (all(img %in% c(0L, 1L, NA))) {
      expect_identical(vasko:::pixel_values_cpp(img == 1L), reference, info = paste(name, "logical"))
    }
  }
})
