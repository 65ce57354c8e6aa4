# Grey pages of stored values 0 to `top`, different in every slice.
grey_pages <- function(slices, rows = 9, cols = 7, top = 255, seed = 1) {
  set.seed(seed)
  lapply(seq_len(slices), function(k) matrix(sample(0:top, rows * cols, replace = TRUE), rows, cols))
}

stack_array <- function(pages) array(unlist(pages), c(dim(pages[[1]]), length(pages)))

test_that("read_volume() reads TIFF stacks back as they were written, slice k from page k", {
  skip_if_not_installed("tiff")
  cases <- list(
    list(bits = 8, top = 255, writer = "tiff"),
    list(bits = 16, top = 65535, writer = "tiff"),
    list(bits = 16, top = 65535, writer = "helper"),
    list(bits = 32, top = 1, writer = "float"))
  for (case in cases) {
    file <- tempfile(fileext = ".tif")
    # 40 pages, so that the tiff package decodes them in batches.
    pages <- grey_pages(40, top = if (case$writer == "float") 1000 else case$top)
    if (case$writer == "float") pages <- lapply(pages, function(p) p / 1000 - 0.2)
    if (case$writer == "tiff") {
      tiff::writeTIFF(lapply(pages, function(p) p / case$top), file, bits.per.sample = case$bits,
                      compression = "none")
    } else {
      write_test_stack(file, pages, bits = case$bits, format = if (case$writer == "float") 3 else 1)
    }
    expected <- stack_array(pages)
    if (case$writer != "float") expected <- expected / case$top
    if (case$writer == "float") {
      expected[] <- readBin(writeBin(as.vector(expected), raw(), size = 4), "double", length(expected),
                            size = 4)
    }
    grey <- read_volume(file, threshold = NULL)
    info <- paste(case$bits, case$writer)
    expect_s3_class(grey, "vasko_volume")
    expect_identical(dim(grey), c(9L, 7L, 40L), info = info)
    expect_identical(as.vector(unclass(grey)), as.vector(expected), info = info)
    # The 2-D reader, page by page, is the reference for the binary volume.
    binary <- read_volume(file, threshold = 0.3, invert = TRUE)
    for (k in c(1, 17, 40)) {
      expect_identical(unclass(binary)[, , k], unclass(read_binary(file, 0.3, TRUE, page = k)), info = info)
    }
    expect_identical(typeof(binary), "integer")
    raw <- read_volume(file, threshold = 0.3, invert = TRUE, type = "raw")
    expect_identical(typeof(raw), "raw")
    expect_identical(as.integer(raw), as.integer(binary))
    expect_true(is_volume(raw))
  }
  # Colour pages are read as read_grey() reads each: their luminance.
  file <- tempfile(fileext = ".tif")
  set.seed(2)
  tiff::writeTIFF(lapply(1:3, function(k) array(sample(0:255, 5 * 4 * 3, TRUE) / 255, c(5, 4, 3))), file)
  grey <- read_volume(file, threshold = NULL)
  for (k in 1:3) expect_identical(unclass(grey)[, , k], read_grey(file, page = k))
})

test_that("read_volume() reads a folder of slices in natural order, leaving other files out", {
  skip_if_not_installed("png")
  folder <- file.path(tempfile(), "stack")
  dir.create(folder, recursive = TRUE)
  pages <- grey_pages(12)
  for (k in 1:12) png::writePNG(pages[[k]] / 255, file.path(folder, sprintf("slice%d.png", k)))
  writeLines("not an image", file.path(folder, "notes.txt"))
  png::writePNG(matrix(1, 3, 3), file.path(folder, ".slice0.png"))
  grey <- read_volume(folder, threshold = NULL)
  expect_identical(as.vector(unclass(grey)), as.vector(stack_array(pages) / 255))
  expect_identical(image_spacing(grey), c(1, 1, 1))
  expect_null(attr(grey, "unit"))
  binary <- read_volume(folder)
  expect_identical(as.vector(unclass(binary)), as.integer(stack_array(pages) > 127.5))

  names <- c("s10.png", "s2.png", "s1.png", "S3.png", "s02b.png", "a.png", "s010.png", "t2x10.png",
             "t2x9.png")
  expect_identical(names[natural_order(names)],
                   c("a.png", "s1.png", "s2.png", "s02b.png", "S3.png", "s10.png", "s010.png",
                     "t2x9.png", "t2x10.png"))
})

test_that("read_volume() takes one threshold for the whole volume, and local ones slice by slice", {
  skip_if_not_installed("tiff")
  file <- tempfile(fileext = ".tif")
  # Slices of different brightness: each slice's own Otsu cut is not the
  # volume's.
  pages <- Map(function(p, k) p + k * 30, grey_pages(6, top = 100), 0:5)
  tiff::writeTIFF(lapply(pages, function(p) p / 255), file, compression = "none")
  grey <- unclass(read_volume(file, threshold = NULL))
  flat <- matrix(grey, nrow(grey))
  reference <- as_binary(flat, threshold = "otsu", invert = TRUE)
  otsu <- read_volume(file, threshold = "otsu", invert = TRUE)
  expect_identical(attr(otsu, "threshold"), attr(reference, "threshold"))
  expect_identical(as.vector(unclass(otsu)), as.vector(reference))
  # ... which no slice's own cut gives.
  cuts <- vapply(1:6, function(k) attr(read_binary(file, "otsu", TRUE, page = k), "threshold"), 1)
  expect_false(any(cuts == attr(otsu, "threshold")))
  raw <- read_volume(file, threshold = "otsu", invert = TRUE, type = "raw")
  expect_identical(as.integer(raw), as.vector(reference))

  local <- read_volume(file, threshold = "sauvola", window = 5, k = 0.3)
  expect_identical(attr(local, "threshold"), "sauvola")
  for (k in 1:6) {
    reference <- as_binary(grey[, , k], threshold = "sauvola", window = 5, k = 0.3)
    attr(reference, "threshold") <- NULL
    expect_identical(unclass(local)[, , k], reference)
  }
  expect_error(read_volume(file, window = 5), class = "vasko_error_argument")
  expect_error(read_volume(file, threshold = NULL, window = 5), class = "vasko_error_argument")
  expect_error(read_volume(file, threshold = NULL, type = "raw"), class = "vasko_error_argument")
  expect_error(read_volume(file, type = "double"), class = "vasko_error_choice")

  # One warning for the volume, not one a slice.
  warnings <- 0
  withCallingHandlers(read_volume(file, threshold = 0.99),
                      vasko_warning_threshold = function(w) {
                        warnings <<- warnings + 1
                        expect_match(conditionMessage(w), "left no foreground.*run from 0")
                        invokeRestart("muffleWarning")
                      })
  expect_identical(warnings, 1)
  expect_no_warning(read_volume(file, threshold = "sauvola", window = 3))
})

test_that("read_volume() takes the voxel size the file records, and `spacing` replaces it", {
  skip_if_not_installed("tiff")
  pages <- grey_pages(3)
  imagej <- "ImageJ=1.53t\nimages=3\nslices=3\nunit=\\u00B5m\nspacing=2.5\nloop=false\n"
  cases <- list(
    list(tags = list(`270` = list(2, imagej), `282` = list(5, c(2, 1)), `283` = list(5, c(4, 1)),
                     `296` = list(3, 1)), spacing = c(0.25, 0.5, 2.5), unit = "micron"),
    # ImageJ's slices are 1 apart when it writes no spacing.
    list(tags = list(`270` = list(2, "ImageJ=1.53t\nimages=3\nslices=3\nunit=mm\n"),
                     `282` = list(5, c(10, 4)), `283` = list(5, c(10, 4))),
         spacing = c(0.4, 0.4, 1), unit = "mm"),
    # Not ImageJ's: cubic voxels, in the resolution's unit.
    list(tags = list(`282` = list(5, c(4, 1)), `283` = list(5, c(2, 1)), `296` = list(3, 3)),
         spacing = c(0.5, 0.25, 0.25), unit = "cm"),
    list(tags = list(`270` = list(2, "a scan"), `282` = list(5, c(1, 0))), spacing = c(1, 1, 1), unit = NULL),
    list(tags = list(), spacing = c(1, 1, 1), unit = NULL))
  for (case in cases) {
    file <- tempfile(fileext = ".tif")
    write_test_stack(file, pages, first = case$tags)
    volume <- read_volume(file)
    expect_identical(image_spacing(volume), case$spacing)
    expect_identical(attr(volume, "unit"), case$unit)
  }
  given <- read_volume(file, spacing = c(1, 1, 3))
  expect_identical(image_spacing(given), c(1, 1, 3))
  expect_null(attr(given, "unit"))
  expect_error(read_volume(file, spacing = c(1, 2)), class = "vasko_error_spacing")

  # A folder takes its first slice's.
  folder <- tempfile()
  dir.create(folder)
  for (k in 1:2) write_test_stack(file.path(folder, sprintf("z%d.tif", k)), pages[k], first = cases[[1]]$tags)
  expect_identical(image_spacing(read_volume(folder)), c(0.25, 0.5, 2.5))

  blobs <- read_volume(system.file("extdata", "blobs-3d.tif", package = "vasko"))
  expect_identical(dim(blobs), c(64L, 64L, 48L))
  expect_identical(image_spacing(blobs), c(0.5, 0.5, 1.5))
  expect_identical(attr(blobs, "unit"), "micron")
  expect_identical(sort(unique(as.vector(unclass(blobs)))), 0:1)
})

test_that("read_volume() refuses what it cannot read whole, naming the file", {
  pages <- grey_pages(4)
  folder <- tempfile()
  dir.create(folder)
  odd <- tempfile(fileext = ".tif")
  write_test_stack(odd, c(pages[1:2], list(matrix(0, 5, 5)), pages[4]))
  truncated <- tempfile(fileext = ".tif")
  write_test_stack(truncated, pages)
  bytes <- readBin(truncated, "raw", file.size(truncated))
  # Page 4's directory lies past its strip: cut into that strip.
  header <- image_header(truncated)
  writeBin(bytes[seq_len(header$pages[[4]]$offsets[[1]] + 10)], truncated)
  hyper <- tempfile(fileext = ".tif")
  hyperstack <- "ImageJ=1.53t\nimages=4\nchannels=2\nslices=2\n"
  write_test_stack(hyper, pages, first = list(`270` = list(2, hyperstack)))
  big <- tempfile(fileext = ".tif")
  write_test_stack(big, pages[1], first = list(`270` = list(2, "ImageJ=1.53t\nimages=40\nslices=40\n")))
  mixed <- file.path(folder, "mixed")
  dir.create(mixed)
  for (k in 1:3) write_test_stack(file.path(mixed, sprintf("s%02d.tif", k)), pages[k])
  write_test_stack(file.path(mixed, "s11.tif"), list(t(pages[[4]])))
  empty <- file.path(folder, "empty")
  dir.create(empty)
  writeLines("x", file.path(empty, "readme.txt"))
  nested <- file.path(folder, "nested")
  dir.create(nested)
  write_test_stack(file.path(nested, "s1.tif"), pages)

  cases <- list(
    list(odd, "file", "page 3 is 5 x 5 pixels, but page 1 is 7 x 9"),
    list(truncated, "file", "page 4's directory"),
    list(hyper, "file", "hyperstack of 2 channels x 2 slices"),
    list(big, "file", "40 slices after one TIFF directory"),
    list(mixed, "file", "s11.tif\" is 9 x 7 pixels, but the first, \".*s01.tif\", is 7 x 9"),
    list(empty, "file", "holds no PNG, JPEG or TIFF files"),
    list(nested, "file", "s1.tif\" has 4 pages"),
    list(file.path(folder, "none.tif"), "file", "does not exist"),
    list(c(odd, odd), "file", "single path"))
  for (case in cases) {
    expect_error(read_volume(case[[1]]), case[[3]], class = paste0("vasko_error_", case[[2]]))
  }

  # A page whose compressed data is damaged, among pages decoded together.
  # The tiff package's error handler reads the file name after libtiff has
  # freed it, which the sanitizer build reports (see test-read.R).
  skip_if_not_installed("tiff")
  skip_if(nzchar(Sys.getenv("VASKO_SANITIZER")), "the tiff package's error handler under the sanitizers")
  file <- tempfile(fileext = ".tif")
  tiff::writeTIFF(lapply(grey_pages(6, 40, 40), function(p) p / 255), file, compression = "LZW")
  at <- image_header(file)$pages[[4]]$offsets[[1]]
  bytes <- readBin(file, "raw", file.size(file))
  bytes[at + 10:200] <- as.raw(0xff)
  writeBin(bytes, file)
  expect_error(read_volume(file), "page 4 of .*decoder failed", class = "vasko_error_file")
})

test_that("read_volume() refuses a volume over the size limits before decoding it", {
  file <- tempfile(fileext = ".tif")
  write_test_stack(file, grey_pages(10, 20, 20))
  old <- options(vasko.max_pixels = 3999, vasko.max_memory = getOption("vasko.max_memory"))
  expect_error(read_volume(file), "20 x 20 x 10 voxels, more than the limit of 3,999 voxels",
               class = "vasko_error_size")
  # 4 bytes a voxel for the result, 1 raw, 8 more for Otsu's grey values;
  # 12 a pixel for decoding a page, 8 for each page decoded in a batch.
  options(vasko.max_pixels = 4000, vasko.max_memory = 4000 + 400 * 12 + 4000 * 8)
  expect_error(read_volume(file), "more than the limit.*`type = \"raw\"`", class = "vasko_error_size")
  expect_error(read_volume(file, threshold = "otsu", type = "raw"), "vasko.max_memory",
               class = "vasko_error_size")
  if (requireNamespace("tiff", quietly = TRUE)) {
    expect_identical(typeof(read_volume(file, type = "raw")), "raw")
  }
  options(old)
})

test_that("read_volume() reads Fiji's skeleton of blobs as 30 slices", {
  file <- "/usr/lib/python3/dist-packages/skimage/data/_blobs_3d_fiji_skeleton.tif"
  skip_if_not(file.exists(file), "scikit-image's sample data is not installed")
  skip_if_not_installed("tiff")
  skeleton <- read_volume(file)
  expect_identical(dim(skeleton), c(32L, 32L, 30L))
  expect_identical(sum(unclass(skeleton)), 4003L)
})

test_that("read_volume() reads NIfTI files with their voxel size", {
  skip_if_not_installed("RNifti")
  set.seed(3)
  values <- array(sample(c(0, 0.25, 1, 3.5), 6 * 5 * 4, replace = TRUE), c(6, 5, 4))
  file <- tempfile(fileext = ".nii.gz")
  image <- RNifti::asNifti(values)
  RNifti::pixdim(image) <- c(0.5, 0.75, 2)
  RNifti::pixunits(image) <- "mm"
  RNifti::writeNifti(image, file, datatype = "float")
  grey <- read_volume(file, threshold = NULL)
  expect_identical(as.vector(unclass(grey)), as.vector(values))
  expect_identical(image_spacing(grey), c(0.5, 0.75, 2))
  expect_identical(attr(grey, "unit"), "mm")
  binary <- read_volume(file, threshold = 1, type = "raw")
  expect_identical(as.integer(binary), as.integer(values > 1))

  series <- tempfile(fileext = ".nii")
  RNifti::writeNifti(array(0, c(3, 3, 2, 2)), series)
  expect_error(read_volume(series), "4 dimensions \\(3 x 3 x 2 x 2\\)", class = "vasko_error_file")
  plain <- tempfile(fileext = ".nii")
  RNifti::writeNifti(array(1L, c(4, 3)), plain)
  flat <- read_volume(plain)
  expect_identical(dim(flat), c(4L, 3L, 1L))
  expect_identical(image_spacing(flat), c(1, 1, 1))
  writeBin(readBin(plain, "raw", 360), plain)
  expect_error(read_volume(plain), "truncated", class = "vasko_error_file")
})
