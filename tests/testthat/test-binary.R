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

test_that("colour arrays become the luminance that the R formulas give", {
  set.seed(63)
  for (channels in 1:4) {
    for (type in c("double", "integer", "logical")) {
      size <- c(sample(0:6, 2), channels)
      x <- array(switch(type, double = runif(prod(size)), integer = sample(0:2, prod(size), TRUE),
                        logical = runif(prod(size)) > 0.5), size)
      channel <- function(k) matrix(as.numeric(x[, , k]), size[[1]], size[[2]])
      grey <- if (channels <= 2) channel(1) else 0.2126 * channel(1) + 0.7152 * channel(2) + 0.0722 * channel(3)
      if (channels %in% c(2, 4)) grey <- grey * channel(channels) + (1 - channel(channels))
      expect_identical(vasko:::luminance_cpp(x), grey, info = paste(channels, type))
    }
  }
  with_na <- array(c(1L, NA, 0L, 1L), c(1, 2, 2))
  expect_identical(vasko:::luminance_cpp(with_na), matrix(c(1, NA), 1))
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

without_threshold <- function(x) {
  attr(x, "threshold") <- NULL
  x
}

# Brute-force Otsu: the between-class variance of every cut between two
# distinct values, computed from the values of each side, in doubles. The
# cut returned is the highest value of the lower class.
brute_force_otsu <- function(values) {
  values <- values[is.finite(values)]
  levels <- sort(unique(values))
  if (length(levels) < 2L) return(levels[1])
  score <- vapply(levels[-length(levels)], function(cut) {
    low <- values[values <= cut]; high <- values[values > cut]
    as.numeric(length(low)) * length(high) * (mean(low) - mean(high))^2
  }, numeric(1))
  levels[which.max(score)]
}

test_that("as_binary(threshold = \"otsu\") is the brute-force Otsu cut on large 8-bit images", {
  set.seed(61)
  for (trial in 1:4) {
    # Two or three overlapping grey populations on 8-bit levels, 120,000 pixels.
    means <- sort(runif(sample(2:3, 1), 0.1, 0.9))
    values <- round(pmin(1, pmax(0, rnorm(120000, sample(means, 120000, replace = TRUE), 0.08))) * 255)
    image <- matrix(values / 255, 300)
    cut <- brute_force_otsu(image)
    expected <- as_binary(image, cut)
    # Compared as TRUE/FALSE: a diff of 120,000 pixels helps no one.
    binary <- as_binary(image, "otsu")
    expect_identical(attr(binary, "threshold"), cut, info = paste("trial", trial))
    expect_true(identical(without_threshold(binary), expected), info = paste("trial", trial))
    # The same levels as integers, shifted and scaled: the same split.
    expect_true(identical(without_threshold(as_binary(matrix(as.integer(values), 300), "otsu")), expected))
    expect_true(identical(without_threshold(as_binary(image * 1000 - 3, "otsu")), expected))
  }
})

test_that("as_binary(threshold = \"otsu\") ignores infinite values in choosing the cut", {
  set.seed(62)
  values <- sample(c(20, 30, 200, 220), 2e4, replace = TRUE, prob = c(3, 1, 1, 2)) / 255
  image <- matrix(values, 100)
  expected <- as_binary(image, brute_force_otsu(image))
  image[c(5, 50, 500)] <- c(Inf, -Inf, Inf)
  expected[c(5, 50, 500)] <- c(1L, 0L, 1L)
  expect_identical(without_threshold(as_binary(image, "otsu")), expected)
  cases <- list(
    list(matrix(0.3, 2, 2), matrix(0L, 2, 2)),
    list(matrix(c(Inf, Inf), 1), matrix(1L, 1, 2)),
    list(matrix(c(-Inf, 0.5, Inf), 1), matrix(c(0L, 0L, 1L), 1)),
    list(matrix(0, 0, 3), matrix(0L, 0, 3)),
    list(matrix(TRUE, 2, 0), matrix(0L, 2, 0))
  )
  for (case in cases) {
    expect_silent(out <- as_binary(case[[1]], "otsu"))
    expect_identical(without_threshold(out), case[[2]])
  }
})

test_that("as_binary() takes the image objects of magick, imager and EBImage", {
  rgb <- colour_array()
  expected <- as_binary(rgb, 0.3)
  # imager's layout: width x height x depth x colour.
  cimg <- structure(aperm(array(rgb, c(2, 3, 1, 3)), c(2, 1, 3, 4)),
                    class = c("cimg", "imager_array", "numeric"))
  expect_identical(as_binary(cimg, 0.3), expected)
  grey <- structure(array(t(rgb[, , 1]), c(3, 2, 1, 1)), class = c("cimg", "imager_array", "numeric"))
  expect_identical(as_binary(grey, 0.5), as_binary(rgb[, , 1], 0.5))
  skip_if_not_installed("magick")
  bitmap <- magick::image_read(rgb)
  expect_identical(as_binary(bitmap, 0.3), expected)
  expect_identical(as_binary(magick::image_data(bitmap), 0.3), expected)
  expect_identical(as_binary(magick::image_data(bitmap, "gray"), 0.3),
                   as_binary(as.integer(magick::image_data(bitmap, "gray"))[, , 1] / 255, 0.3))
  skip_if_not_installed("EBImage")
  make_image <- getExportedValue("EBImage", "Image")
  ebi <- make_image(aperm(rgb, c(2, 1, 3)), colormode = "Color")
  expect_identical(as_binary(ebi, 0.3), expected)
})

test_that("as_binary() names the argument that is wrong", {
  cases <- list(
    list(x = data.frame(a = 1), message = "`x` must be a numeric or logical matrix, a raster"),
    list(x = c(0, 1), message = "`x` must be"),
    list(x = matrix("a", 2, 2), message = "`x` must be"),
    list(x = array("0", c(2, 2, 3)), message = "1 to 4 channels"),
    list(x = array(0, c(2, 2, 2, 2)), message = "`x` must be"),
    list(x = matrix(c(0, NA), 1), message = "`x` has 1 NA pixel"),
    list(x = matrix(c(TRUE, NA, NA), 1), message = "`x` has 2 NA pixels"),
    list(x = matrix(0, 1), threshold = "median", message = "`threshold` must be a single finite number or one of"),
    list(x = matrix(0, 1), threshold = c("otsu", "mean"), message = "`threshold` must be"),
    list(x = matrix(0, 1), window = 5, message = "`window` applies only to a local threshold"),
    list(x = matrix(0, 1), threshold = "otsu", k = 1, message = "`k` applies only to a local threshold"),
    list(x = matrix(0, 1), threshold = "sauvola", size = 5, message = "`size` is not an argument"),
    list(x = matrix(0, 1), treshold = 0.3, message = "`treshold` is not an argument"),
    list(x = matrix(0, 1), threshold = "mean", k = 0.5, message = "not of \"mean\""),
    list(x = matrix(0, 1), threshold = "sauvola", window = 4, message = "`window` must be one or two odd"),
    list(x = matrix(c(0, Inf), 1), threshold = "mean", message = "`x` holds infinite values; a local threshold"),
    list(x = matrix(0, 1), threshold = NA_real_, message = "`threshold` must be"),
    list(x = matrix(0, 1), threshold = c(0.2, 0.4), message = "`threshold` must be"),
    list(x = matrix(0, 1), invert = NA, message = "`invert` must be TRUE or FALSE"),
    list(x = matrix(0, 1), invert = "yes", message = "`invert` must be TRUE or FALSE")
  )
  for (case in cases) {
    args <- case[setdiff(names(case), "message")]
    expect_error(do.call(as_binary, args), case$message, fixed = TRUE, class = "vasko_error")
  }
})

test_that("as_binary() warns when a threshold leaves an image with contrast all on one side", {
  grey <- matrix(c(0.1, 0.2, 0.3, 0.4), 2)
  cases <- list(
    list(threshold = 0.5, invert = FALSE, side = "no foreground: every pixel is background"),
    list(threshold = 0.05, invert = FALSE, side = "no background: every pixel is foreground"),
    list(threshold = 0.5, invert = TRUE, side = "no background")
  )
  for (case in cases) {
    w <- expect_warning(as_binary(grey, case$threshold, case$invert), class = "vasko_warning_threshold")
    expect_match(conditionMessage(w), case$side, fixed = TRUE)
    expect_match(conditionMessage(w), "`x` with threshold", fixed = TRUE)
    expect_match(conditionMessage(w), "values run from 0.1 to 0.4", fixed = TRUE)
  }
  # Flat images, logical images and splits say nothing.
  expect_silent(as_binary(matrix(0.3, 2, 2)))
  expect_silent(as_binary(matrix(TRUE, 2, 2)))
  expect_silent(as_binary(grey, 0.25))
  expect_silent(as_binary(matrix(c(0, 1, Inf), 1), 2))
})
