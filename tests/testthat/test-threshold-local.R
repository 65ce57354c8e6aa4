test_that("threshold_local() equals window statistics read from a mirrored copy", {
  set.seed(171)
  for (trial in 1:40) {
    size <- sample(1:9, 2, replace = TRUE)
    x <- matrix(runif(prod(size)), size[[1]], size[[2]])
    window <- sample(c(1, 3, 5, 7, 11, 21), sample(1:2, 1), replace = TRUE)
    method <- sample(c("sauvola", "mean"), 1)
    k <- runif(1, 0, 0.5)
    offset <- runif(1, -0.1, 0.1)
    expect_equal(threshold_local(x, window, method, k = k, offset = offset),
                 threshold_by_windows(x, window, method, k = k, r = 0.5, offset = offset),
                 tolerance = 1e-12, info = paste(trial, method, paste(window, collapse = "x")))
  }
})

test_that("threshold_local() matches scikit-image on a small image, windows larger than it included", {
  # From /usr/bin/python3, scikit-image 0.19.3: threshold_sauvola(x, w) and
  # threshold_local(x, w, method="mean") of this uint8 image, rounded to 1e-10.
  x <- image_rows(c(241, 160, 175, 229, 148, 198), c(213, 57, 14, 76, 72, 223),
                  c(233, 1, 127, 210, 33, 204), c(30, 119, 209, 77, 87, 71))
  sauvola <- list(
    `3` = rbind(c(123.6237774608, 118.8306154985, 86.8775111751, 88.2989131898, 132.7858116274, 122.6264897919),
                c(117.727141961, 127.0164248987, 107.6471468649, 109.9916318823, 141.0732368236, 114.4370720928),
                c(85.4742277722, 104.148039153, 90.1054109322, 90.7811137782, 106.2610170853, 88.340650896),
                c(77.5197855793, 112.5984208288, 110.7357586168, 112.212585191, 115.0987370206, 78.8186112906)),
    `9` = rbind(c(101.1900556278, 113.0704792518, 103.9468517171, 106.9373547834, 113.5707184808, 99.9828577314),
                c(97.0614554756, 108.9088139844, 101.7482260997, 104.2574951028, 109.3061112586, 96.4158269041),
                c(104.9065244939, 117.3901964216, 109.160004206, 113.9545478463, 117.9457489998, 103.2374152829),
                c(100.7982096966, 113.2659884257, 106.9766601766, 111.2857319446, 113.7244366762, 99.6877359396)))
  mean <- list(
    `5` = rbind(c(146.28, 161.68, 134.96, 131.16, 155.6, 154.32), c(144.4, 157.36, 138.56, 136.0, 151.88, 143.4),
                c(125.6, 134.12, 121.32, 122.12, 134.56, 122.28), c(110.32, 124.44, 107.36, 108.72, 127.76, 112.8)),
    `9` = rbind(c(127.4197530864, 129.9135802469, 132.4320987654, 132.1111111111, 129.6049382716, 127.0740740741),
                c(130.1111111111, 132.6049382716, 137.7777777778, 138.2469135802, 134.8765432099, 128.8271604938),
                c(125.3827160494, 129.7654320988, 136.5679012346, 136.8271604938, 132.049382716, 124.8518518519),
                c(137.3086419753, 139.4938271605, 144.0, 143.9259259259, 140.6913580247, 135.1358024691)))
  for (w in names(sauvola)) {
    expect_equal(threshold_local(x, as.numeric(w), r = 127.5), sauvola[[w]], tolerance = 1e-9)
    # Scaled to [0, 1], as the image readers give it: the default r is 0.5.
    expect_equal(threshold_local(x / 255, as.numeric(w)), sauvola[[w]] / 255, tolerance = 1e-9)
  }
  for (w in names(mean)) {
    expect_equal(threshold_local(x, as.numeric(w), "mean"), mean[[w]], tolerance = 1e-9)
  }
})

test_that("threshold_local() keeps its digits on bright, flat images and its shape on edge cases", {
  # Rows alternate between a = 1e6 and b = a + d with d near 1e-6: every
  # window holds two rows of one and one of the other, so its standard
  # deviation is d sqrt(2) / 3 (a variance of 2e-13 on values of 1e6, which
  # plain double sums of squares lose).
  x <- 1e6 + matrix(c(0, 1e-6), 6, 6)
  a <- x[1, 1]; d <- x[2, 1] - x[1, 1]
  t <- threshold_local(x, 3, k = 0.5, r = 1e-6)
  sauvola <- function(m) m * (1 + 0.5 * (d * sqrt(2) / 3 / 1e-6 - 1))
  expect_equal(t[c(1, 3, 5), ], matrix(sauvola(a + 2 * d / 3), 3, 6), tolerance = 1e-15)
  expect_equal(t[c(2, 4, 6), ], matrix(sauvola(a + d / 3), 3, 6), tolerance = 1e-15)
  expect_identical(dim(threshold_local(matrix(0, 0, 3))), c(0L, 3L))
  named <- matrix(c(0.2, 0.8), 2, 2, dimnames = list(c("a", "b"), NULL))
  expect_identical(dimnames(threshold_local(named, 3)), dimnames(named))
  expect_identical(threshold_local(matrix(5L, 2, 3), 3, "mean"), matrix(5, 2, 3))
})

test_that("threshold_local() refuses non-finite values and bad settings with classed errors", {
  x <- matrix(runif(12), 3)
  x[2, 3] <- NA
  expect_error(threshold_local(x), "found NA at row 2, column 3", class = "vasko_error_image")
  x[2, 3] <- Inf
  expect_error(threshold_local(x), class = "vasko_error_image")
  expect_error(threshold_local(array(0, c(2, 2, 3))), class = "vasko_error_image")
  expect_error(threshold_local("a"), class = "vasko_error_image")
  ok <- matrix(runif(12), 3)
  for (bad in list(4, 0, -3, c(3, 4), c(3, 5, 7), NA, "3", 2.5)) {
    expect_error(threshold_local(ok, bad), class = "vasko_error_number")
  }
  expect_error(threshold_local(ok, method = "niblack"), "`method` must be one of", class = "vasko_error_choice")
  expect_error(threshold_local(ok, k = NA), class = "vasko_error_number")
  # Weights and offsets that would throw every threshold far off the values.
  for (k in c(1e300, -0.1, 1.5)) {
    expect_error(threshold_local(ok, k = k), "`k` must lie between 0 and 1", class = "vasko_error_number")
  }
  expect_error(threshold_local(ok, offset = 1e300), "`offset`", class = "vasko_error_number")
  grey <- matrix(c(0, 255, 10, 200), 2)
  expect_error(threshold_local(grey, offset = -300), "`offset`", class = "vasko_error_number")
  expect_no_error(threshold_local(grey, offset = -255, k = 1))
  expect_error(threshold_local(ok, r = 0), class = "vasko_error_number")
  expect_error(threshold_local(ok, offset = "1"), class = "vasko_error_number")
})
