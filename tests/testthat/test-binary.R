# Pure colours and their Rec. 709 luminance: red 0.2126, green 0.7152,
# blue 0.0722, white 1, black 0, and a grey of 0.4 (exact in 8 bits).
colour_array <- function() {
  rgb <- array(0, c(2, 3, 3))
  rgb[1, 1, ] <- c(1, 0, 0)
  rgb[1, 2, ] <- c(0, 1, 0)
  rgb[1, 3, ] <- c(0, 0, 1)
  rgb[2, 1, ] <- c(1, 1, 1)
  rgb[2, 2, ] <- c(0, 0, 0)
  rgb[2, 3, ] <- c(0.4, 0.4, 0.4)
  rgb
}

test_that("as_binary() thresholds numeric and logical matrices", {
  grey <- matrix(c(0.1, 0.5, 0.9, 0.6), 2, 2, dimnames = list(c("a", "b"), NULL))
  expect_identical(as_binary(grey),
                   matrix(c(0L, 0L, 1L, 1L), 2, 2, dimnames = list(c("a", "b"), NULL)))
  expect_identical(as_binary(grey, invert = TRUE),
                   matrix(c(1L, 1L, 0L, 0L), 2, 2, dimnames = list(c("a", "b"), NULL)))
  expect_identical(as_binary(grey * 255, threshold = 100), as_binary(grey, threshold = 100 / 255))
  expect_identical(as_binary(image_rows(c(0, 3), c(-1, 0)), threshold = 0), image_rows(c(0, 1), c(0, 0)))
  expect_identical(as_binary(matrix(c(TRUE, FALSE), 1)), image_rows(c(1, 0)))
  expect_identical(as_binary(matrix(c(TRUE, FALSE), 1), invert = TRUE), image_rows(c(0, 1)))
  expect_identical(as_binary(matrix(0, 0, 3)), matrix(0L, 0, 3))
})

test_that("as_binary() turns colours into luminance", {
  rgb <- colour_array()
  cases <- list(
    list(threshold = 0.5, expected = image_rows(c(0, 1, 0), c(1, 0, 0))),
    list(threshold = 0.2, expected = image_rows(c(1, 1, 0), c(1, 0, 1))),
    list(threshold = 0.05, expected = image_rows(c(1, 1, 1), c(1, 0, 1)))
  )
  for (case in cases) {
    expect_identical(as_binary(rgb, case$threshold), case$expected)
    # The same pixels as RGBA, as a raster and as a nativeRaster.
    rgba <- array(c(rgb, rep(1, 6)), c(2, 3, 4))
    expect_identical(as_binary(rgba, case$threshold), case$expected)
    expect_identical(as_binary(grDevices::as.raster(rgb), case$threshold), case$expected)
    skip_if_not_installed("png")
    file <- tempfile(fileext = ".png")
    png::writePNG(rgba, file)
    expect_identical(as_binary(png::readPNG(file, native = TRUE), case$threshold), case$expected)
  }
})

test_that("as_binary() lays transparent pixels over white", {
  grey_alpha <- array(c(0, 0, 0, 1,     # grey
                        1, 0.5, 0, 0),  # alpha: opaque, half, clear, clear
                      c(1, 4, 2))
  # Luminance 0, 0.5, 1, 1.
  expect_identical(as_binary(grey_alpha, threshold = 0.4), image_rows(c(0, 1, 1, 1)))
  expect_identical(as_binary(grey_alpha, threshold = 0.6), image_rows(c(0, 0, 1, 1)))
  expect_identical(as_binary(array(c(0, 1), c(1, 2, 1))), image_rows(c(0, 1)))
  red_half <- grDevices::as.raster(matrix(c("#FF000080", "#FF0000"), 1))
  # 0.2126 * 128/255 + 127/255 is about 0.605.
  expect_identical(as_binary(red_half, threshold = 0.6), image_rows(c(1, 0)))
})

test_that("as_binary(threshold = \"otsu\") splits like the best exhaustive cut", {
  set.seed(61)
  for (trial in 1:20) {
    low <- runif(1, 0.05, 0.4); high <- runif(1, 0.6, 0.95)
    values <- c(rnorm(sample(5:15, 1) * 10, low, 0.04), rnorm(sample(5:15, 1) * 10, high, 0.04))
    image <- matrix(sample(values), 10)
    # Reference: every cut between sorted values, by between-class variance.
    sorted <- sort(values)
    score <- vapply(seq_len(length(sorted) - 1), function(k) {
      a <- sorted[1:k]; b <- sorted[-(1:k)]
      length(a) * length(b) * (mean(a) - mean(b))^2
    }, numeric(1))
    cut <- sorted[which.max(score)]
    expect_identical(as_binary(image, "otsu"), as_binary(image, cut))
  }
  expect_identical(as_binary(matrix(0.3, 2, 2), "otsu"), matrix(0L, 2, 2))
})

test_that("as_binary() names the argument that is wrong", {
  cases <- list(
    list(x = data.frame(a = 1), message = "`x` must be a numeric or logical matrix, a raster"),
    list(x = c(0, 1), message = "`x` must be"),
    list(x = matrix("a", 2, 2), message = "`x` must be"),
    list(x = array(0, c(2, 2, 5)), message = "1 to 4 channels"),
    list(x = array(0, c(2, 2, 2, 2)), message = "`x` must be"),
    list(x = matrix(c(0, NA), 1), message = "`x` must not contain NA"),
    list(x = matrix(c(TRUE, NA), 1), message = "`x` must not contain NA"),
    list(x = matrix(0, 1), threshold = "mean", message = "`threshold` must be a single finite number or \"otsu\""),
    list(x = matrix(0, 1), threshold = NA_real_, message = "`threshold` must be"),
    list(x = matrix(0, 1), threshold = c(0.2, 0.4), message = "`threshold` must be"),
    list(x = matrix(0, 1), invert = NA, message = "`invert` must be TRUE or FALSE"),
    list(x = matrix(0, 1), invert = "yes", message = "`invert` must be TRUE or FALSE")
  )
  for (case in cases) {
    args <- case[setdiff(names(case), "message")]
    expect_error(do.call(as_binary, args), case$message, fixed = TRUE)
  }
})

test_that("read_binary() reads PNG and JPEG files", {
  skip_if_not_installed("png")
  image <- matrix(0L, 16, 24)
  image[1:8, 9:16] <- 1L
  image[9:16, 17:24] <- 1L
  file <- tempfile(fileext = ".png")
  png::writePNG(1 - image, file)  # black on white
  expect_identical(read_binary(file, invert = TRUE), image)
  png::writePNG(array(as.numeric(c(image, image, image)), c(dim(image), 3)), file)
  expect_identical(read_binary(file), image)
  expect_identical(read_binary(file, threshold = "otsu"), image)
  upper <- sub("png$", "PNG", file)
  file.copy(file, upper)
  expect_identical(read_binary(upper), image)

  skip_if_not_installed("jpeg")
  file <- tempfile(fileext = ".jpg")
  jpeg::writeJPEG(1 - image + 0, file, quality = 1)
  expect_identical(read_binary(file, invert = TRUE), image)
})

test_that("read_binary() names what is wrong with `file`", {
  text <- tempfile(fileext = ".txt")
  writeLines("not an image", text)
  expect_error(read_binary(c("a.png", "b.png")), "`file` must be a single file path.", fixed = TRUE)
  expect_error(read_binary(NA_character_), "`file` must be a single file path.", fixed = TRUE)
  expect_error(read_binary(tempfile(fileext = ".png")), "`file` does not exist", fixed = TRUE)
  expect_error(read_binary(text), "`file` must be a PNG or JPEG file", fixed = TRUE)
})
