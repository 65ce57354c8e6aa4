test_that("holt thins hand-worked examples", {
  # Every border pixel of a 3 x 3 block is an edge pixel with no survival
  # condition; the centre (B = 8) is not an edge pixel.
  block3 <- matrix(0L, 5, 5)
  block3[2:4, 2:4] <- 1L
  centre <- matrix(0L, 5, 5)
  centre[3, 3] <- 1L
  expect_identical(thin_literal(block3, "holt"), centre)
  expect_identical(thin_literal(block3, "holt", max_iter = 1), centre)

  # In a 2 x 2 square the north-west pixel survives by (c): its east, south
  # and south-east neighbours are edge pixels. The other three are deleted.
  square <- image_rows(c(0, 0, 0, 0), c(0, 1, 1, 0), c(0, 1, 1, 0), c(0, 0, 0, 0))
  expect_identical(thin_literal(square, "holt"),
                   image_rows(c(0, 0, 0, 0), c(0, 1, 0, 0), c(0, 0, 0, 0), c(0, 0, 0, 0)))
})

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

test_that("holt matches the literal reference on random images", {
  set.seed(11)
  expect_matches_reference(vasko:::holt_cpp, holt_reference,
                           c(2L, -1L, NA_integer_, .Machine$integer.max))
})
