test_that("as_binary() thresholds a grey volume voxel for voxel, fixed or by Otsu over the whole", {
  set.seed(53)
  grey <- array(stats::runif(10 * 9 * 6), c(10, 9, 6), list(NULL, letters[1:9], NULL))
  volume <- as_volume(grey, c(0.5, 0.5, 2))
  flat <- matrix(grey, 10)  # the same values as an image
  for (invert in c(FALSE, TRUE)) {
    for (threshold in list(0.5, 0.3, "otsu")) {
      label <- paste(threshold, invert)
      ours <- as_binary(volume, threshold, invert = invert)
      expected <- as_binary(flat, threshold, invert = invert)
      expect_s3_class(ours, "vasko_volume")
      expect_identical(as.vector(unclass(ours)), as.vector(expected), label = label)
      expect_identical(attr(ours, "threshold"), attr(expected, "threshold"), label = label)
      expect_identical(dim(ours), dim(grey))
      expect_identical(dimnames(ours), dimnames(grey))
      expect_identical(image_spacing(ours), c(0.5, 0.5, 2))
    }
  }
  # By hand: above the cut is foreground, and Otsu's cut splits two levels.
  two <- as_volume(array(rep(c(0.2, 0.8), each = 20), c(2, 4, 5)))
  otsu <- as_binary(two, "otsu")
  expect_identical(attr(otsu, "threshold"), 0.2)
  expect_identical(as.vector(unclass(otsu)), rep(0:1, each = 20))
  # The result goes on as a binary volume.
  expect_identical(count_pieces(otsu), 1L)
})

test_that("as_binary() reads raw volumes as bytes b / 255 and gives raw", {
  set.seed(59)
  bytes <- array(as.raw(sample(0:255, 11 * 7 * 5, replace = TRUE)), c(11, 7, 5))
  scaled <- as_volume(array(as.integer(bytes) / 255, dim(bytes)))
  few <- array(as.raw(sample(c(3, 90, 91, 200), 11 * 7 * 5, replace = TRUE)), c(11, 7, 5))
  for (volume in list(bytes, few)) {
    grey <- as_volume(array(as.integer(volume) / 255, dim(volume)))
    for (threshold in list(0.5, 90 / 255, 0, 1, "otsu")) {
      for (invert in c(FALSE, TRUE)) {
        label <- paste(threshold, invert)
        ours <- suppressWarnings(as_binary(volume, threshold, invert = invert))
        expected <- suppressWarnings(as_binary(grey, threshold, invert = invert))
        expect_type(unclass(ours), "raw")
        expect_identical(as.integer(ours), as.vector(unclass(expected)), label = label)
        expect_identical(attr(ours, "threshold"), attr(expected, "threshold"), label = label)
      }
    }
  }
  # 0.5 keeps the bytes above 127.
  expect_identical(as.integer(as_binary(array(as.raw(126:129), c(1, 2, 2)))), c(0L, 0L, 1L, 1L))
  expect_warning(as_binary(bytes, 1), class = "vasko_warning_threshold")
  expect_no_warning(as_binary(array(as.raw(7L), c(2, 2, 2)), 1))
})

test_that("as_binary() keeps colour arrays as images and refuses local thresholds on volumes", {
  rgb <- array(1, c(4, 4, 3))
  rgb[2:3, 2:3, 2:3] <- 0
  image <- as_binary(rgb, invert = TRUE)
  expect_true(is.matrix(image))
  expect_identical(sum(image), 4L)
  # Marked, the same array is a volume of three slices.
  expect_identical(dim(as_binary(as_volume(rgb), invert = TRUE)), c(4L, 4L, 3L))
  volume <- as_volume(array(0.5, c(4, 4, 6)))
  for (method in c("sauvola", "mean")) {
    expect_error(as_binary(volume, method), "local threshold", class = "vasko_error_choice")
  }
  expect_error(as_binary(volume, "sauvola", window = 3), "local threshold", class = "vasko_error_choice")
  expect_error(as_binary(as_volume(array(c(NA, 1), c(2, 2, 2)))), "NA", class = "vasko_error_image")
  # A logical volume is binary as it is.
  logical <- array(c(TRUE, FALSE), c(2, 2, 2))
  expect_identical(as.vector(unclass(as_binary(logical))), as.integer(logical))
})
