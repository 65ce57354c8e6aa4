test_that("holt reads the last row and column as edge pixels with nothing beyond", {
  # The centre's east, south and south-east neighbours sit in the last column
  # or row; counting the positions beyond as 0 makes all three edge pixels
  # and the centre survives by (c), without reading outside the matrix.
  corner <- image_rows(c(0, 0, 0), c(0, 1, 1), c(0, 1, 1))
  expect_silent(out <- thin_literal(corner, "holt"))
  expect_identical(out, corner)
  # A two-pixel-thick vertical line against the last column: the centre
  # survives by (a), its east neighbour being an edge pixel.
  wall <- image_rows(c(0, 1, 1), c(0, 1, 1), c(0, 1, 1))
  expect_silent(out <- thin_literal(wall, "holt"))
  expect_identical(out, wall)
})

test_that("holt never takes an odd value for an edge pixel", {
  # (1, 1) sits on a two-pixel-thick vertical line and survives by (a) while
  # its east neighbour is an edge pixel. A 2 there is set, but no edge pixel,
  # so (a) fails and (1, 1) goes in the first iteration; the 2 itself stays.
  line <- image_rows(c(0, 1, 1, 0), c(0, 1, 1, 0), c(0, 1, 1, 0), c(0, 0, 0, 0))
  expect_identical(thin_literal(line, "holt", max_iter = 1)[2, 2], 1L)
  odd <- line
  odd[2, 3] <- 2L
  once <- thin_literal(odd, "holt", max_iter = 1)
  expect_identical(once[2, 2], 0L)
  expect_identical(once[2, 3], 2L)
})
