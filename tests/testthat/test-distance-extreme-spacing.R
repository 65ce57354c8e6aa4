# Spacings far from 1: the squared distances of the compiled routines would
# overflow (above about 1e140) or vanish (below about 1e-150), so they run in
# a power-of-two unit and the results are scaled back, exactly.

# The Euclidean distance with a spacing of any size, without squaring it.
hypot_distance <- function(image, spacing) {
  top <- max(spacing)
  top * brute_force_distance(image, "euclidean", spacing / top)
}

test_that("distance_transform() gives finite distances for extreme spacings", {
  square <- matrix(0L, 9, 9)
  square[2:8, 2:8] <- 1L
  cases <- list(1e160, 1e-170, c(1e200, 3e200), c(2e-250, 1e-250), 1e300, c(1, 1e-90))
  for (spacing in cases) {
    expected <- hypot_distance(square, rep_len(spacing, 2))
    expect_equal(distance_transform(square, spacing = spacing), expected, tolerance = 1e-14,
                 info = format(spacing))
    expect_equal(medial_axis(square, "ridge", spacing = spacing)$distance, expected,
                 tolerance = 1e-14, info = format(spacing))
  }
  expect_identical(max(distance_transform(square, spacing = 1e160)), 4e160)
  expect_identical(max(distance_transform(square, spacing = 1e-170)), 4e-170)
})

test_that("a power-of-two spacing far from 1 scales every result exactly", {
  set.seed(91)
  for (trial in 1:30) {
    size <- sample(1:12, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "blobs", "bars"), 1))
    spacing <- runif(2, 0.3, 3)
    for (k in c(-900, -500, 500, 900)) {
      scaled <- spacing * 2^k
      info <- sprintf("trial %d, 2^%d", trial, k)
      expect_identical(distance_transform(image, spacing = scaled),
                       distance_transform(image, spacing = spacing) * 2^k, info = info)
      expect_identical(local_thickness(image, spacing = scaled),
                       local_thickness(image, spacing = spacing) * 2^k, info = info)
      ridge <- medial_axis(image, "ridge", spacing = spacing)
      expect_identical(medial_axis(image, "ridge", spacing = scaled),
                       structure(list(skeleton = ridge$skeleton, distance = ridge$distance * 2^k),
                                 class = "medial_axis"), info = info)
      expect_identical(medial_axis(image, spacing = scaled)$distance,
                       medial_axis(image, spacing = spacing)$distance * 2^k, info = info)
      expect_identical(nearest_background(image, spacing = scaled),
                       nearest_background(image, spacing = spacing), info = info)
    }
  }
})

test_that("spacings whose distances cannot be held are refused", {
  square <- matrix(1L, 4, 4)
  square[1, 1] <- 0L
  cases <- list(
    list(quote(distance_transform(square, spacing = 1e308)), "`spacing` is too large"),
    list(quote(local_thickness(square, spacing = 1e308)), "`spacing` is too large"),
    list(quote(distance_transform(square, spacing = 1e-320)), "`spacing` must be at least 2.23e-308"),
    list(quote(distance_transform(square, spacing = c(1, 1e-101))), "differ by a factor of at most 1e100"),
    list(quote(nearest_background(square, spacing = c(1e200, 1))), "differ by a factor of at most 1e100"),
    list(quote(medial_axis(square, spacing = c(1e-300, 1))), "differ by a factor of at most 1e100")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "vasko_error_spacing",
                 info = deparse(case[[1]]))
  }
  # The bound is on the image's diagonal: a larger spacing fits a smaller image.
  expect_identical(distance_transform(matrix(c(0L, 1L), 1), spacing = 1e307), c(0, 1e307) * matrix(1, 1, 2))
})
