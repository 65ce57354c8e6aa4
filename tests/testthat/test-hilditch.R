test_that("hilditch counts positions off the matrix as 0 in the neighbours' crossing numbers", {
  # Row 2's middle pixel has its north, east and west neighbours set; the
  # north neighbour's crossing number (row 0 counted as 0) is 1, so it stays.
  # Read through the column before instead, the 1s in the last row would
  # make it 2 and the pixel would go.
  north_edge <- image_rows(
    c(1, 1, 1),
    c(1, 1, 1),
    c(0, 0, 0),
    c(1, 0, 1)
  )
  # The same by the east test, with the column past the last counted as 0.
  east_edge <- image_rows(
    c(0, 0, 1, 1),
    c(0, 0, 1, 1),
    c(0, 0, 1, 1)
  )
  for (img in list(north_edge, east_edge)) {
    expect_no_warning(out <- thin_literal(img, "hilditch"))
    expect_identical(out, img)
  }
})

test_that("hilditch takes odd values into the neighbour sum but not into crossings", {
  # The 2 above the block adds to B of the top middle pixel (7: kept), and
  # since it neither starts nor ends a 0 -> 1 pair it leaves the top left
  # pixel with crossing number 0 (kept); it is not 1 for the north test.
  img <- block_3x3
  img[1, 3] <- 2L
  after_two <- filled(5, 5, 2, 2:3)
  after_two[1, 3] <- 2L
  expect_identical(thin_literal(img, "hilditch", max_iter = 2), after_two)
  after_two[2, 3] <- 0L
  expect_identical(thin_literal(img, "hilditch"), after_two)
})
