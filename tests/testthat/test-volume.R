test_that("as_volume() marks arrays and matrices, with the spacing checked", {
  planes <- array(c(0L, 1L), c(4, 5, 3), dimnames = list(letters[1:4], NULL, NULL))
  volume <- as_volume(planes, spacing = c(0.5, 0.5, 2))
  expect_true(is_volume(volume))
  expect_identical(image_spacing(volume), c(0.5, 0.5, 2))
  expect_identical(unclass(volume)[, , ], unclass(planes))
  expect_identical(dimnames(volume), dimnames(planes))
  expect_identical(image_spacing(as_volume(planes)), c(1, 1, 1))
  expect_identical(image_spacing(as_volume(volume, 3)), c(3, 3, 3))
  expect_identical(as_volume(volume), volume)
  slice <- as_volume(matrix(1L, 2, 3))
  expect_identical(dim(slice), c(2L, 3L, 1L))
  expect_identical(image_spacing(matrix(1L, 2, 3)), 1)
  expect_error(as_volume(planes, c(1, 2)), class = "vasko_error_spacing")
  expect_error(as_volume(planes, -1), class = "vasko_error_spacing")
  expect_error(as_volume(1:5), class = "vasko_error_image")
  expect_error(as_volume(array(1, c(2, 2, 2, 2))), class = "vasko_error_image")
  expect_error(as_volume(data.frame(a = 1)), class = "vasko_error_image")
})

test_that("subsetting a volume keeps its mark and spacing while it has three dimensions", {
  volume <- as_volume(array(1:60 %% 2L, c(3, 4, 5)), spacing = c(1, 2, 3))
  part <- volume[2:3, , 2:4]
  expect_true(is_volume(part))
  expect_identical(dim(part), c(2L, 4L, 3L))
  expect_identical(image_spacing(part), c(1, 2, 3))
  expect_identical(unclass(part)[, , 1], unclass(volume)[2:3, , 2])
  expect_false(is_volume(volume[, , 2]))
  expect_identical(volume[, , 2], array(1:60 %% 2L, c(3, 4, 5))[, , 2])
  expect_identical(volume[5], 1L)
  volume[1, 1, 1] <- 0L
  expect_true(is_volume(volume))
})

test_that("a volume prints as a summary, not as its voxels", {
  volume <- as_volume(array(c(0L, 1L, 1L, 1L), c(2, 2, 2)), spacing = c(1, 1, 2.5))
  expect_output(print(volume), "<vasko_volume> 2 x 2 x 2 voxels (integer), 75% foreground, voxel 1 x 1 x 2.5",
                fixed = TRUE)
  bytes <- as_volume(array(as.raw(c(0, 1)), c(2, 2, 2)))
  expect_output(print(bytes), "(raw), 50% foreground", fixed = TRUE)
  expect_output(print(as_volume(array(c(0.5, 2), c(2, 2, 2)))), "values 0.5 to 2", fixed = TRUE)
  attr(volume, "unit") <- "micron"
  expect_output(print(volume), "voxel 1 x 1 x 2.5 micron", fixed = TRUE)
  expect_identical(attr(volume[1:2, , ], "unit"), "micron")
  # The unit goes on with the spacing it belongs to, not with another.
  expect_identical(attr(volume_result(unclass(volume) * 2, volume), "unit"), "micron")
  expect_null(attr(volume_result(unclass(volume) * 2, volume, spacing = c(1, 1, 1)), "unit"))
})
