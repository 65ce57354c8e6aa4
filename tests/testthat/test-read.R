# Two squares, one bright and one mid-grey, on black: 16 x 24.
two_squares <- function() {
  grey <- matrix(0, 16, 24)
  grey[2:7, 3:9] <- 1
  grey[9:15, 14:22] <- 0.6
  grey
}

test_that("read_binary() reads PNG, JPEG and TIFF files by their content", {
  grey <- two_squares()
  expected <- as_binary(grey, 0.3)
  files <- list()
  if (requireNamespace("png", quietly = TRUE)) {
    files$png <- tempfile(fileext = ".png")
    png::writePNG(grey, files$png)
    files$rgb <- tempfile(fileext = ".png")
    png::writePNG(array(c(grey, grey, grey), c(dim(grey), 3)), files$rgb)
    # PNG bytes behind a .jpg name are read as what they are.
    files$misnamed <- tempfile(fileext = ".jpg")
    file.copy(files$png, files$misnamed)
  }
  if (requireNamespace("jpeg", quietly = TRUE)) {
    files$jpeg <- tempfile(fileext = ".jpeg")
    jpeg::writeJPEG(grey, files$jpeg, quality = 1)
  }
  if (requireNamespace("tiff", quietly = TRUE)) {
    files$tiff8 <- tempfile(fileext = ".tif")
    tiff::writeTIFF(grey, files$tiff8, bits.per.sample = 8L)
    files$tiff16 <- tempfile(fileext = ".TIFF")
    tiff::writeTIFF(grey, files$tiff16, bits.per.sample = 16L)
  }
  skip_if(length(files) == 0L, "no image package installed")
  for (name in names(files)) {
    expect_identical(read_binary(files[[name]], 0.3), expected, info = name)
    expect_identical(read_binary(files[[name]], 0.3, invert = TRUE), 1L - expected, info = name)
    expect_identical(count_pages(files[[name]]), 1L, info = name)
  }
})

test_that("read_binary() reads 16-bit values at full depth", {
  skip_if_not_installed("tiff")
  # Levels 1000 and 1001 of 65535 differ only in the low byte.
  grey <- matrix(c(1000, 1001, 1000, 1001), 2) / 65535
  cut <- 1000.5 / 65535
  file <- tempfile(fileext = ".tif")
  tiff::writeTIFF(grey, file, bits.per.sample = 16L)
  expect_identical(read_binary(file, cut), matrix(c(0L, 1L, 0L, 1L), 2))
  skip_if_not_installed("magick")
  file <- tempfile(fileext = ".png")
  magick::image_write(magick::image_read(array(grey, c(2, 2, 1))), file, format = "png", depth = 16)
  expect_identical(read_binary(file, cut), matrix(c(0L, 1L, 0L, 1L), 2))
})

test_that("read_binary() reads the pages of a TIFF stack one by one", {
  skip_if_not_installed("tiff")
  pages <- list(two_squares(), 1 - two_squares(), matrix(0.25, 5, 7))
  file <- tempfile(fileext = ".tif")
  tiff::writeTIFF(pages, file, bits.per.sample = 8L)
  expect_identical(count_pages(file), 3L)
  for (k in 1:3) {
    expect_identical(read_binary(file, 0.3, page = k), as_binary(pages[[k]], 0.3), info = k)
  }
  expect_error(read_binary(file, page = 4), "but \"[^\"]+\" has 3 pages", class = "vasko_error_file")
  expect_error(read_binary(file, page = 1.5), "`page` must be a single whole number",
               class = "vasko_error_number")
})

test_that("read_binary() turns CMYK JPEGs into grey", {
  skip_if_not_installed("jpeg")
  file <- test_path("fixtures", "cmyk-square.jpg")
  expect_identical(dim(jpeg::readJPEG(file)), c(20L, 20L, 4L))
  square <- matrix(0L, 20, 20)
  square[5:15, 5:15] <- 1L
  expect_identical(read_binary(file), square)
})

test_that("read_binary() checks the image's size before decoding it", {
  skip_if_not_installed("png")
  file <- tempfile(fileext = ".png")
  png::writePNG(two_squares(), file)
  withr_options <- options(vasko.max_pixels = 383)
  on.exit(options(withr_options))
  expect_error(read_binary(file), "is 24 x 16 pixels, more than the limit of 383",
               class = "vasko_error_size")
  options(vasko.max_pixels = 384)
  expect_identical(read_binary(file), as_binary(two_squares()))
  # A header that claims a huge image is refused before any decoding.
  bytes <- readBin(file, "raw", file.size(file))
  bytes[17:20] <- as.raw(c(0x10, 0x00, 0x00, 0x00))
  writeBin(bytes, file)
  options(vasko.max_pixels = NULL)
  expect_error(read_binary(file), "is 268,435,456 x 16 pixels", class = "vasko_error_size")
})

test_that("read_binary() names the file and the likely cause when it cannot read it", {
  skip_if_not_installed("png")
  folder <- tempfile("images")
  dir.create(file.path(folder, "folder.png"), recursive = TRUE)
  good <- file.path(folder, "good.png")
  png::writePNG(two_squares(), good)
  bytes <- readBin(good, "raw", file.size(good))
  write_bytes <- function(name, content) {
    path <- file.path(folder, name)
    writeBin(content, path)
    path
  }
  cases <- list(
    list(file.path(folder, "folder.png"), "is a folder, not an image file"),
    list(write_bytes("empty.png", raw(0)), "is empty (0 bytes)"),
    list(write_bytes("cut.png", bytes[1:20]), "its PNG header is cut short"),
    list(write_bytes("half.png", bytes[1:(length(bytes) %/% 2)]), "the PNG decoder failed"),
    list(write_bytes("text.jpg", charToRaw("just some text")),
         "its extension says JPEG but it does not start like one"),
    list(write_bytes("notes.txt", charToRaw("just some text")), "it is not a PNG, JPEG or TIFF file"),
    list(file.path(folder, "missing.png"), "does not exist")
  )
  for (case in cases) {
    expect_error(read_binary(case[[1]]), case[[2]], fixed = TRUE, class = "vasko_error_file")
    expect_error(read_binary(case[[1]]), basename(case[[1]]), fixed = TRUE)
  }
  for (file in list("", NA_character_, c("a.png", "b.png"), 3)) {
    expect_error(read_binary(file), "`file`", class = "vasko_error_file")
  }
})

# Seeded corruptions of a valid file: truncations, runs of flipped bytes
# (often in the header, where decoders trust lengths and sizes), and the
# file under another format's extension.
corruptions <- function(bytes, count, extensions, tiff = FALSE) {
  lapply(seq_len(count), function(i) {
    kind <- sample(c("truncate", "flip", "flip_header", "rename", if (tiff) "tiff_entry"), 1)
    out <- bytes
    if (kind == "tiff_entry") {
      # An entry of the first directory (little-endian) with no values, another
      # type or a wild count, as crashed libtiff's callers.
      at <- sum(as.numeric(bytes[5:8]) * 256^(0:3))
      entry <- at + 2 + 12 * sample.int(sum(as.numeric(bytes[at + 1:2]) * 256^(0:1)), 1) - 12
      field <- sample(c("count", "type"), 1)
      if (field == "count") out[entry + 5:8] <- as.raw(sample(list(0, c(2, 0, 0, 0), rep(255, 4)), 1)[[1]])
      if (field == "type") out[entry + 3:4] <- as.raw(c(sample(0:20, 1), 0))
    }
    if (kind == "truncate") out <- bytes[seq_len(sample.int(length(bytes) - 1L, 1))]
    if (kind %in% c("flip", "flip_header")) {
      span <- if (kind == "flip") length(bytes) else min(length(bytes), 64L)
      at <- sample.int(span, sample(1:6, 1))
      out[at] <- as.raw(sample.int(256, length(at), replace = TRUE) - 1L)
    }
    list(bytes = out, extension = if (kind == "rename") sample(extensions, 1) else NA)
  })
}

test_that("read_binary() gives a clean error or a valid image for hundreds of corrupt files", {
  skip_if_not_installed("png")
  skip_if_not_installed("jpeg")
  skip_if_not_installed("tiff")
  set.seed(20261220)
  folder <- tempfile("corrupt")
  dir.create(folder)
  rgb <- array(c(two_squares(), t(matrix(seq(0, 1, length.out = 384), 24)), 1 - two_squares()),
               c(16, 24, 3))
  sources <- list(png = tempfile(fileext = ".png"), jpg = tempfile(fileext = ".jpg"),
                  tif = tempfile(fileext = ".tif"))
  png::writePNG(rgb, sources$png)
  jpeg::writeJPEG(rgb, sources$jpg, quality = 0.9)
  tiff::writeTIFF(rgb, sources$tif, bits.per.sample = 8L)
  # The tiff package's error handler reads the file name after libtiff has
  # freed it; the sanitizer build reports that fault of tiff's, so corrupt
  # TIFF files are left out there.
  if (nzchar(Sys.getenv("VASKO_SANITIZER"))) sources$tif <- NULL
  problems <- character(0)
  tried <- 0L
  for (format in names(sources)) {
    bytes <- readBin(sources[[format]], "raw", file.size(sources[[format]]))
    little_tiff <- format == "tif" && bytes[[1]] == as.raw(0x49)
    for (case in corruptions(bytes, 120, setdiff(names(sources), format), tiff = little_tiff)) {
      tried <- tried + 1L
      extension <- if (is.na(case$extension)) format else case$extension
      file <- file.path(folder, sprintf("case-%03d.%s", tried, extension))
      writeBin(case$bytes, file)
      # libjpeg prints notes on corrupt data to the console.
      outcome <- tryCatch(
        withCallingHandlers(
          { utils::capture.output(image <- read_binary(file), type = "message"); image },
          warning = function(w) {
            if (!grepl(basename(file), conditionMessage(w), fixed = TRUE)) {
              problems <<- c(problems, paste(basename(file), "warned:", conditionMessage(w)))
            }
            invokeRestart("muffleWarning")
          }),
        error = function(e) e)
      if (inherits(outcome, "error")) {
        if (!inherits(outcome, "vasko_error") ||
            !grepl(basename(file), conditionMessage(outcome), fixed = TRUE)) {
          problems <- c(problems, paste(basename(file), "failed:", conditionMessage(outcome)))
        }
      } else if (!is.integer(outcome) || !is.matrix(outcome) || !all(outcome %in% 0:1)) {
        problems <- c(problems, paste(basename(file), "returned something that is not an image"))
      }
    }
  }
  expect_identical(problems, character(0))
  expect_identical(tried, 120L * length(sources))
})

test_that("read_binary() refuses images over the pixel or memory limit, in whole numbers", {
  skip_if_not_installed("png")
  file <- tempfile(fileext = ".png")
  png::writePNG(two_squares(), file)
  bytes <- readBin(file, "raw", file.size(file))
  huge <- bytes
  huge[17:24] <- as.raw(c(0x00, 0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0))  # 100000 x 100000
  writeBin(huge, file)
  err <- expect_error(read_binary(file), class = "vasko_error_size")
  expect_match(conditionMessage(err), "is 100,000 x 100,000 pixels, more than the limit of 268,435,456 pixels",
               fixed = TRUE)
  expect_match(conditionMessage(err), "`options(vasko.max_pixels = 100e8)`", fixed = TRUE)
  expect_error(read_grey(file), class = "vasko_error_size")
  # Under the pixel limit, the memory estimate from the size and channels decides.
  writeBin(bytes, file)
  old <- options(vasko.max_memory = 2000)
  on.exit(options(old))
  err <- expect_error(read_binary(file), class = "vasko_error_size")
  expect_match(conditionMessage(err), "is 24 x 16 pixels with 1 channel: reading it takes about", fixed = TRUE)
  expect_match(conditionMessage(err), "more than the limit of 2 kB (option `vasko.max_memory`)", fixed = TRUE)
  options(vasko.max_memory = NULL)
  expect_identical(read_binary(file), as_binary(two_squares()))
})

test_that("read_binary() refuses a JPEG too small for the size it declares, before decoding", {
  skip_if_not_installed("jpeg")
  file <- tempfile(fileext = ".jpg")
  jpeg::writeJPEG(array(c(two_squares(), two_squares(), 1 - two_squares()), c(16, 24, 3)), file)
  bytes <- readBin(file, "raw", file.size(file))
  sof <- which(bytes[-length(bytes)] == as.raw(0xff) & bytes[-1] == as.raw(0xc0))[[1]]
  bytes[sof + 5:8] <- as.raw(c(0x3e, 0x80, 0x3e, 0x80))  # 16000 x 16000
  writeBin(bytes, file)
  err <- expect_error(read_binary(file), class = "vasko_error_file")
  expect_match(conditionMessage(err), "declares 16,000 x 16,000 pixels, which take at least", fixed = TRUE)
  expect_match(conditionMessage(err), basename(file), fixed = TRUE)
})

test_that("read_binary() passes libjpeg's notes on damaged data on as warnings naming the file", {
  skip_if_not_installed("jpeg")
  set.seed(5)
  file <- tempfile(fileext = ".jpg")
  jpeg::writeJPEG(matrix(runif(64 * 64), 64), file)
  bytes <- readBin(file, "raw", file.size(file))
  half <- bytes[seq_len(length(bytes) %/% 2)]
  # Cut short, but ending with the end-of-image marker: only libjpeg knows.
  writeBin(c(half, as.raw(c(0xff, 0xd9))), file)
  warnings <- list()
  image <- withCallingHandlers(read_binary(file),
                               warning = function(w) {
                                 warnings[[length(warnings) + 1L]] <<- w
                                 invokeRestart("muffleWarning")
                               })
  expect_identical(dim(image), c(64L, 64L))
  expect_true(length(warnings) >= 1L)
  for (w in warnings) {
    expect_s3_class(w, "vasko_warning_file")
    expect_match(conditionMessage(w), basename(file), fixed = TRUE)
  }
  expect_match(conditionMessage(warnings[[1]]), "premature end of data segment", fixed = TRUE)
  # Cut short without the marker: the header check and libjpeg both say so.
  writeBin(half, file)
  messages <- character(0)
  withCallingHandlers(read_binary(file), warning = function(w) {
    messages <<- c(messages, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_true(any(grepl("does not end with the JPEG end-of-image marker", messages, fixed = TRUE)))
  expect_true(any(grepl("Premature end of JPEG file", messages, fixed = TRUE)))
})

test_that("read_binary() names the file for a NUL byte in the PNG header", {
  skip_if_not_installed("png")
  file <- tempfile(fileext = ".png")
  png::writePNG(two_squares(), file)
  bytes <- readBin(file, "raw", file.size(file))
  bytes[14] <- as.raw(0)
  writeBin(bytes, file)
  expect_error(read_binary(file), "its PNG header is cut short or damaged", class = "vasko_error_file")
  bytes[14] <- charToRaw("H")
  bytes[26] <- as.raw(5)  # colour type 5 does not exist
  writeBin(bytes, file)
  expect_error(read_binary(file), "declares colour type 5 with 8 bits", class = "vasko_error_file")
})

test_that("read_binary() takes local thresholds and keeps the threshold it chose", {
  skip_if_not_installed("png")
  set.seed(7)
  # Dark strokes on a background that brightens from left to right.
  grey <- outer(1:30, 1:40, function(r, c) 0.3 + c / 80) + matrix(runif(1200, 0, 0.02), 30)
  grey[10:12, 5:35] <- grey[10:12, 5:35] - 0.25
  grey <- round(grey * 255) / 255
  file <- tempfile(fileext = ".png")
  png::writePNG(grey, file)
  expect_identical(read_grey(file), grey)
  for (case in list(list(threshold = "sauvola", window = 7),
                    list(threshold = "sauvola", window = c(5, 9), k = 0.3),
                    list(threshold = "mean", window = 11, offset = 0.01))) {
    settings <- case[-1]
    cuts <- do.call(threshold_local, c(list(grey, method = case$threshold), settings))
    expected <- grey <= cuts
    storage.mode(expected) <- "integer"
    result <- do.call(read_binary, c(list(file, threshold = case$threshold, invert = TRUE), settings))
    expect_identical(attr(result, "threshold"), case$threshold)
    attr(result, "threshold") <- NULL
    expect_identical(result, expected)
    expect_identical(do.call(as_binary, c(list(grey, case$threshold, TRUE), settings)),
                     do.call(read_binary, c(list(file, case$threshold, TRUE), settings)))
  }
  otsu <- read_binary(file, "otsu", invert = TRUE)
  expect_identical(attr(otsu, "threshold"), vasko:::otsu_threshold_cpp(grey))
  # A threshold given as a number is not kept: the caller knows it.
  expect_null(attributes(read_binary(file, 0.4))[["threshold"]])
  expect_error(read_binary(file, 0.4, window = 5), "applies only to a local threshold",
               class = "vasko_error_argument")
})

test_that("read_grey() reads compressed TIFF layouts through libtiff's RGBA interface", {
  skip_if_not_installed("tiff")
  fixture <- function(name) test_path("fixtures", name)
  g <- matrix(0, 12, 16)
  g[3:10, 4:13] <- 255
  g[5:8, 7:10] <- 0
  g[2, 2] <- 128
  planar <- tempfile(fileext = ".tif")
  write_test_tiff(planar, array(c(g, g %/% 2, 255 - g), c(12, 16, 3)), planar = 2)
  expect_identical(read_grey(fixture("planar-lzw.tif")), read_grey(planar))
  expect_identical(read_grey(fixture("palette-lzw.tif")), read_grey(planar))
  # One bit, WhiteIsZero: the 128 pixel is above ImageMagick's 50% and white.
  expect_identical(read_grey(fixture("bilevel-g4.tif")), (g >= 128) * 1)
  expect_identical(count_pages(fixture("bilevel-g4.tif")), 1L)
})

test_that("read_grey() of 8-bit colour read packed is the luminance of the decoders' arrays", {
  skip_if_not_installed("png")
  skip_if_not_installed("jpeg")
  set.seed(12)
  for (trial in 1:3) {
    size <- c(sample(20:40, 2))
    rgb <- array(runif(prod(size) * 3), c(size, 3))
    rgba <- array(c(rgb, runif(prod(size))), c(size, 4))
    files <- c(png3 = tempfile(fileext = ".png"), png4 = tempfile(fileext = ".png"),
               jpeg = tempfile(fileext = ".jpg"))
    png::writePNG(rgb, files[["png3"]])
    png::writePNG(rgba, files[["png4"]])
    jpeg::writeJPEG(rgb, files[["jpeg"]])
    expect_identical(read_grey(files[["png3"]]), vasko:::luminance_cpp(png::readPNG(files[["png3"]])))
    expect_identical(read_grey(files[["png4"]]), vasko:::luminance_cpp(png::readPNG(files[["png4"]])))
    expect_identical(read_grey(files[["jpeg"]]), vasko:::luminance_cpp(jpeg::readJPEG(files[["jpeg"]])))
  }
})

test_that("read_binary() reports running out of memory while decoding as its own error", {
  header <- list(name = "\"scan.png\"", format = "png")
  cases <- list("cannot allocate vector of size 9.8 Gb", "Insufficient memory (case 4)")
  for (message in cases) {
    err <- expect_error(vasko:::decode_file(header, function() stop(message)), class = "vasko_error_memory")
    expect_match(conditionMessage(err), "\"scan.png\": the machine ran out of memory", fixed = TRUE)
  }
  expect_error(vasko:::decode_file(header, function() stop("bad adaptive filter value")),
               "the PNG decoder failed (bad adaptive filter value)", fixed = TRUE, class = "vasko_error_file")
})

test_that("read_binary() refuses a PNG too small for the size it declares, before decoding", {
  skip_if_not_installed("png")
  file <- tempfile(fileext = ".png")
  png::writePNG(two_squares(), file)
  bytes <- readBin(file, "raw", file.size(file))
  bytes[17:24] <- as.raw(c(0x00, 0x00, 0x3e, 0x80, 0x00, 0x00, 0x3e, 0x80))  # 16000 x 16000
  writeBin(bytes, file)
  # 16000 rows of a filter byte and 16000 grey bytes, packed at most 1032 to 1.
  err <- expect_error(read_binary(file), class = "vasko_error_file")
  expect_match(conditionMessage(err), sprintf(
    "declares 16,000 x 16,000 pixels, which take at least %s bytes of PNG data, but the file has %d bytes",
    format(ceiling(16000 * 16001 / 1032), big.mark = ","), length(bytes)), fixed = TRUE)
  expect_identical(count_pages(file), 1L)
})

test_that("read_binary() knows a format by its signature, a folder's images by their extensions", {
  # The signatures as the formats define them, written out independently.
  signatures <- list(
    png = c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a), jpeg = c(0xff, 0xd8, 0xff),
    tiff = c(0x49, 0x49, 0x2a, 0x00), tiff = c(0x4d, 0x4d, 0x00, 0x2a),
    tiff = c(0x49, 0x49, 0x2b, 0x00), tiff = c(0x4d, 0x4d, 0x00, 0x2b))
  for (k in seq_along(signatures)) {
    bytes <- as.raw(signatures[[k]])
    expect_identical(vasko:::sniff_format(c(bytes, as.raw(1:8))), names(signatures)[[k]])
    # One byte short, or one byte off, is no image.
    expect_identical(vasko:::sniff_format(bytes[-length(bytes)]), NA_character_)
    expect_identical(vasko:::sniff_format(c(bytes[-1], as.raw(0))), NA_character_)
  }
  names <- c("a.png", "b.PNG", "c.jpg", "d.JPEG", "e.tif", "f.tiff", "g.png.txt", "h.gif", "png",
             "i.jpe", "j.tifff")
  taken <- grepl(vasko:::image_file_pattern(), names, ignore.case = TRUE)
  expect_identical(names[taken], names[1:6])
  expect_identical(vapply(names, vasko:::format_of_extension, character(1), USE.NAMES = FALSE),
                   c("png", "png", "jpeg", "jpeg", "tiff", "tiff", NA, NA, NA, NA, NA))
})
