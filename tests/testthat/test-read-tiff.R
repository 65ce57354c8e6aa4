# Stored sample values of a 5 x 7 page with `channels` channels, spread
# over the range of `bits`-bit values (signed or float as asked).
sample_values <- function(bits, format = 1, channels = 1) {
  set.seed(bits * 10 + format + channels)
  n <- 5 * 7 * channels
  values <- switch(as.character(format),
    `1` = sample(0:(2^min(bits, 31) - 1), n, replace = TRUE),
    `2` = sample(-(2^(bits - 1)):(2^(bits - 1) - 1), n, replace = TRUE),
    `3` = if (bits == 32) readBin(writeBin(runif(n), raw(), size = 4), "double", n, size = 4) else runif(n))
  values[1:2] <- if (format == 3) c(0, 1) else if (format == 2) c(-(2^(bits - 1)), 2^(bits - 1) - 1) else
    c(0, 2^bits - 1)
  array(values, c(5, 7, channels))
}

# What read_grey() must give for stored values: integers scaled to 0 to 1
# (signed ones by the largest positive value; 32-bit ones by 2^32, as the
# tiff package does), WhiteIsZero turned round,
# grey and alpha laid over white, colour as Rec. 709 luminance.
expected_grey <- function(values, bits, format = 1, photometric = 1) {
  scaled <- switch(as.character(format), `1` = values / (if (bits == 32) 2^32 else 2^bits - 1),
                   `2` = values / (2^(bits - 1) - 1),
                   `3` = values)
  if (photometric == 0) scaled[, , 1] <- 1 - scaled[, , 1]
  if (dim(values)[3] == 1L) return(scaled[, , 1])
  if (dim(values)[3] == 2L) return(scaled[, , 1] * scaled[, , 2] + (1 - scaled[, , 2]))
  0.2126 * scaled[, , 1] + 0.7152 * scaled[, , 2] + 0.0722 * scaled[, , 3]
}

test_that("read_grey() reads TIFF layouts the tiff package's direct mode misreads, and those it reads", {
  skip_if_not_installed("tiff")
  cases <- list(
    list(bits = 1), list(bits = 2), list(bits = 4), list(bits = 8), list(bits = 16),
    list(bits = 1, rows = 2), list(bits = 4, rows = 3, endian = "big"),
    list(bits = 16, endian = "big"), list(bits = 32),
    list(bits = 8, photometric = 0), list(bits = 1, photometric = 0),
    list(bits = 8, photometric = 0, channels = 2), list(bits = 16, photometric = 0, channels = 2, planar = 2),
    list(bits = 8, channels = 2),
    list(bits = 8, format = 2), list(bits = 16, format = 2, rows = 2),
    list(bits = 32, format = 3), list(bits = 64, format = 3), list(bits = 64, format = 3, endian = "big"),
    list(bits = 8, channels = 3), list(bits = 8, channels = 3, planar = 2),
    list(bits = 16, channels = 3, planar = 2, rows = 2), list(bits = 64, format = 3, channels = 3, planar = 2)
  )
  for (case in cases) {
    case <- modifyList(list(format = 1, channels = 1, planar = 1, photometric = NULL, rows = 5,
                            endian = "little"), case)
    values <- sample_values(case$bits, case$format, case$channels)
    photometric <- if (is.null(case$photometric)) (if (case$channels >= 3) 2 else 1) else case$photometric
    file <- tempfile(fileext = ".tif")
    write_test_tiff(file, values, bits = case$bits, format = case$format, planar = case$planar,
                    photometric = photometric, rows = case$rows, endian = case$endian)
    info <- paste(names(case), unlist(case), collapse = " ")
    expect_equal(read_grey(file), expected_grey(values, case$bits, case$format, photometric),
                 tolerance = 1e-15, info = info)
    # Run to run the same (the tiff package's direct mode gave unfilled memory).
    expect_identical(read_grey(file), read_grey(file), info = info)
  }
})

test_that("read_binary() refuses damaged TIFF directories with an error naming the file", {
  skip_if_not_installed("tiff")
  values <- sample_values(8)
  write <- function(...) {
    file <- tempfile(fileext = ".tif")
    write_test_tiff(file, values, ...)
    file
  }
  good <- write()
  bytes <- readBin(good, "raw", file.size(good))
  ifd_at <- readBin(bytes[5:8], "integer", size = 4, endian = "little")
  cases <- list(
    list(write(tags = list(`256` = list(4, 7, 0))), "the ImageWidth entry holds no values (count 0)"),
    list(write(tags = list(`258` = list(3, 8, 0))), "the BitsPerSample entry holds no values"),
    list(write(tags = list(`256` = list(2, 7))), "the ImageWidth entry has type 2"),
    list(write(tags = list(`257` = NULL)), "it has no ImageLength entry"),
    list(write(tags = list(`256` = list(4, 0))), "it declares 0 x 5 pixels"),
    list(write(tags = list(`258` = list(3, 0))), "it declares 0 bits per sample"),
    list(write(tags = list(`258` = list(3, c(8, 8)), `277` = list(3, 3))),
         "3 samples per pixel but bits for 2"),
    list(write(tags = list(`284` = list(3, 3))), "its PlanarConfiguration is 3"),
    list(write(tags = list(`273` = list(4, 100000))), "strip 1 of 1 (35 bytes at offset 100,000) lies beyond"),
    list(write(tags = list(`279` = list(4, 20))), "strip 1 holds 20 bytes, not the 35 bytes"),
    list(write(tags = list(`278` = list(4, 2))), "it needs 3 strips but lists 1 offsets"),
    list(write(tags = list(`273` = NULL)), "it has no strip offsets"),
    list(write(tags = list(`322` = list(3, 10), `323` = list(3, 16), `324` = list(4, 8), `325` = list(4, 35))),
         "its tiles are 10 x 16 pixels"),
    list(write(tags = list(`262` = list(3, 3))), "its colour map is missing or of the wrong size"),
    list(write(tags = list(`259` = list(3, 34712))), "compression scheme 34,712"),
    {
      f <- tempfile(fileext = ".tif")
      write_test_tiff(f, sample_values(8, 1, 3), tags = list(`258` = list(3, c(8, 8, 16))))
      list(f, "has samples of different depths (8/8/16 bits), which libtiff does not read")
    },
    {
      loop <- bytes
      entries <- readBin(bytes[ifd_at + 1:2], "integer", size = 2, endian = "little")
      at <- ifd_at + 2 + 12 * entries
      loop[at + 1:4] <- bytes[5:8]
      f <- tempfile(fileext = ".tif")
      writeBin(loop, f)
      # Page 1 itself is sound, but libtiff walks all directories.
      list(f, "its directories loop back to page 1")
    },
    {
      far <- bytes
      far[5:8] <- as.raw(c(0xff, 0xff, 0, 0))
      f <- tempfile(fileext = ".tif")
      writeBin(far, f)
      list(f, "the first directory's offset 65,535 lies outside the file")
    },
    {
      f <- tempfile(fileext = ".tif")
      writeBin(bytes[1:(ifd_at + 20)], f)
      list(f, "runs past the end of the file")
    }
  )
  for (case in cases) {
    expect_error(read_binary(case[[1]]), case[[2]], fixed = TRUE, class = "vasko_error_file")
    expect_error(read_binary(case[[1]]), basename(case[[1]]), fixed = TRUE)
    # The directories are checked for counting pages too.
    if (!isFALSE(case$header_only)) expect_error(count_pages(case[[1]]), case[[2]], fixed = TRUE,
                                                 class = "vasko_error_file")
  }
  expect_identical(read_grey(good), expected_grey(values, 8))
  # A damaged text entry leaves the image whole: libtiff skips it, and says so.
  text <- write(tags = list(`270` = list(2, rep(65, 10), 1e6)))
  warning <- expect_warning(grey <- read_grey(text), "ImageDescription", class = "vasko_warning_file")
  expect_match(conditionMessage(warning), basename(text), fixed = TRUE)
  expect_identical(grey, expected_grey(values, 8))
})

test_that("read_binary() says what a 16-bit TIFF of 8-bit values needs, and Otsu finds it", {
  skip_if_not_installed("tiff")
  board <- (outer(1:20, 1:30, function(i, j) ((i - 1) %/% 5 + (j - 1) %/% 5) %% 2) * 255)
  file <- tempfile(fileext = ".tif")
  write_test_tiff(file, board, bits = 16, endian = "big")
  warning <- expect_warning(empty <- read_binary(file), class = "vasko_warning_threshold")
  expect_match(conditionMessage(warning), basename(file), fixed = TRUE)
  expect_match(conditionMessage(warning), "left no foreground: every pixel is background", fixed = TRUE)
  expect_match(conditionMessage(warning), "at most 255 in 16 bits", fixed = TRUE)
  expect_identical(sum(empty), 0L)
  expect_silent(otsu <- read_binary(file, "otsu"))
  expect_identical(sum(otsu), as.integer(sum(board == 255)))
  expect_identical(attr(otsu, "threshold"), 0)
  expect_warning(read_binary(file, invert = TRUE), "left no background", class = "vasko_warning_threshold")
})

test_that("read_grey() names the file when a float TIFF holds NaN", {
  skip_if_not_installed("tiff")
  values <- sample_values(64, 3)
  values[2, 3, 1] <- NaN
  file <- tempfile(fileext = ".tif")
  write_test_tiff(file, values, bits = 64, format = 3)
  expect_error(read_binary(file), "decodes to 1 NA or NaN pixel", class = "vasko_error_file")
  expect_error(read_grey(file), basename(file), fixed = TRUE, class = "vasko_error_file")
})

test_that("read_binary() says plainly which TIFF layouts it does not read", {
  skip_if_not_installed("tiff")
  file <- tempfile(fileext = ".tif")
  # 16-bit floats: neither libtiff's interfaces nor vasko's reader take them.
  write_test_tiff(file, sample_values(16), bits = 16, tags = list(`339` = list(3, 3)))
  expect_identical(count_pages(file), 1L)
  expect_error(read_binary(file), "1 16-bit floating-point sample per pixel (photometric 1, compression 1)",
               fixed = TRUE, class = "vasko_error_file")
  expect_error(read_grey(file), "neither the tiff package nor vasko decodes", class = "vasko_error_file")
})

test_that("read_grey() reads uncompressed tiles cut by the image's edges", {
  # The reference: the PGM the tiles were made from (header, then bytes row by row).
  pgm <- readBin(test_path("fixtures", "tiles.pgm"), "raw", 1000)
  pixels <- as.integer(tail(pgm, 20 * 18))
  expected <- matrix(pixels, 18, 20, byrow = TRUE) / 255
  expect_identical(read_grey(test_path("fixtures", "tiled-bit1.tif")), expected)
  expect_identical(read_grey(test_path("fixtures", "tiled-planar.tif")), expected)
})
