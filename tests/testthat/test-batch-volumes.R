# process_images() on volumes: stacks in, stacks out.

batch_volume <- function() {
  volume <- array(0L, c(9, 8, 6))
  volume[2:7, 2:6, 2:5] <- 1L
  volume[4, 4, 3] <- 0L
  as_volume(volume, spacing = c(1, 1, 2))
}

test_that("process_images() gives volumes in memory to fun and returns them whole", {
  volume <- batch_volume()
  results <- process_images(list(cube = volume, flat = unclass(volume)[, , 3]), fun = function(x) x,
                            measure = FALSE)
  expect_identical(results$cube, volume)
  expect_identical(results$flat, unclass(volume)[, , 3])
  # Masks travel as the positions of their 1s, a volume's class and spacing kept.
  expect_identical(expand_mask(compact_mask(volume)), volume)
  expect_s3_class(compact_mask(volume), "vasko_compact_mask")
  logical_volume <- unclass(volume) == 1L
  expect_identical(expand_mask(compact_mask(logical_volume)), logical_volume)
})

test_that("process_images() reads stacks as volumes and writes volume results as TIFF stacks", {
  skip_if_not_installed("tiff")
  skip_if_not_installed("png")
  volume <- batch_volume()
  folder <- tempfile("stacks")
  dir.create(folder)
  slices <- lapply(seq_len(dim(volume)[[3]]), function(k) unclass(volume)[, , k] * 1.0)
  tiff::writeTIFF(slices, file.path(folder, "stack.tif"))
  png::writePNG(slices[[3]], file.path(folder, "flat.png"))
  out <- file.path(folder, "out")
  summary <- process_images(folder, fun = function(x) x, output = out, measure = FALSE)
  expect_identical(summary$status, c("ok", "ok"))
  expect_setequal(list.files(out), c("flat.png", "stack.tif", "summary.csv"))
  stack <- tiff::readTIFF(file.path(out, "stack.tif"), all = TRUE)
  expect_length(stack, dim(volume)[[3]])
  for (k in seq_along(stack)) expect_equal(stack[[k]], slices[[k]])
  expect_identical(unclass(read_volume(file.path(out, "stack.tif")))[, , ], unclass(volume)[, , ])
  # In memory, the same stack arrives as a volume.
  dims <- process_images(file.path(folder, c("stack.tif", "flat.png")), fun = function(x) dim(x),
                         measure = FALSE)
  expect_identical(unname(c(dims)), list(dim(volume), dim(volume)[1:2]))
  # A result file in the way, not written by vasko, is not replaced.
  again <- file.path(folder, "again")
  dir.create(again)
  writeLines("mine", file.path(again, "stack.tif"))
  expect_error(process_images(file.path(folder, "stack.tif"), fun = function(x) x, output = again,
                              measure = FALSE), "stack.tif", class = "vasko_error_overwrite")
  expect_identical(readLines(file.path(again, "stack.tif")), "mine")
})

test_that("volume results on disk record their voxel size as ImageJ and read_volume() read it", {
  skip_if_not_installed("tiff")
  volume <- batch_volume()
  attr(volume, "unit") <- "micron"
  cases <- list(list(spacing = c(0.25, 0.5, 2), unit = "micron"), list(spacing = c(1, 1, 1), unit = NULL),
                list(spacing = c(1e-12, 3, 4e5), unit = "m"))
  for (case in cases) {
    marked <- as_volume(volume, case$spacing)
    attr(marked, "unit") <- case$unit
    bytes <- tiff::writeTIFF(volume_slices(marked), raw(0), bits.per.sample = 8L, compression = "deflate")
    file <- tempfile(fileext = ".tif")
    writeBin(with_voxel_size(bytes, dim(marked)[[3]], case$spacing, case$unit), file)
    back <- read_volume(file)
    expect_identical(unclass(back)[, , ], unclass(volume)[, , ])
    expect_identical(attr(back, "unit"), case$unit)
    # A resolution 32 bits cannot hold is left out: rows and columns read as 1.
    expected <- if (case$spacing[[1]] < 1e-9) c(1, 1, case$spacing[[3]]) else case$spacing
    expect_equal(image_spacing(back), expected, tolerance = 1e-9)
    pages <- tiff::readTIFF(file, all = TRUE)
    expect_length(pages, dim(volume)[[3]])
    expect_identical(pages[[2]], unclass(volume)[, , 2] * 1)
  }
  # Through process_images(): the stack written keeps the volume's size.
  out <- tempfile("out")
  marked <- as_volume(volume, c(0.25, 0.5, 2))
  attr(marked, "unit") <- "micron"
  process_images(list(cube = marked), fun = function(x) x, output = out, measure = FALSE)
  back <- read_volume(file.path(out, "cube.tif"))
  expect_equal(image_spacing(back), c(0.25, 0.5, 2))
  expect_identical(attr(back, "unit"), "micron")
})
