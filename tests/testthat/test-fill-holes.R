# Holes by their definition: background groups (complementary connectivity)
# that do not touch the border.
holes_by_search <- function(image, connectivity) {
  background <- label_by_search(image == 0L, if (connectivity == 8) 4 else 8)
  inner <- setdiff(unique(as.vector(background)), c(0L, touches_border(background)))
  matrix(background %in% inner, nrow(image), ncol(image))
}

test_that("fill_holes() and remove_small_objects() agree with a breadth-first search", {
  set.seed(161)
  for (trial in 1:60) {
    size <- sample(1:16, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "blobs", "bars"), 1))
    for (connectivity in c(4, 8)) {
      expected <- (image != 0L | holes_by_search(image, connectivity)) * 1L
      expect_identical(fill_holes(image, connectivity), expected, info = paste(trial, connectivity))
      labels <- label_by_search(image != 0L, connectivity)
      sizes <- tabulate(labels[labels > 0L])
      min_size <- sample(0:6, 1)
      kept <- (labels > 0L & sizes[pmax(labels, 1L)] >= min_size) * 1L
      expect_identical(remove_small_objects(image, min_size, connectivity), kept,
                       info = paste(trial, connectivity, min_size))
    }
  }
})

test_that("fill_holes() follows the complementary connectivity", {
  # Closed for 8-connected objects (the diagonal step joins the ring), open
  # for 4-connected ones (the hole leaks out between the diagonal pixels).
  ring <- image_rows(c(0, 1, 1, 0),
                     c(1, 0, 0, 1),
                     c(1, 0, 0, 1),
                     c(0, 1, 1, 0))
  expect_identical(fill_holes(ring), image_rows(c(0, 1, 1, 0), c(1, 1, 1, 1),
                                                c(1, 1, 1, 1), c(0, 1, 1, 0)))
  expect_identical(fill_holes(ring, 4), ring)
  # Holes inside holes: a ring in a hole of a ring fills in one go.
  nested <- matrix(1L, 7, 7)
  nested[2:6, 2:6] <- 0L
  nested[3:5, 3:5] <- 1L
  nested[4, 4] <- 0L
  expect_identical(fill_holes(nested), matrix(1L, 7, 7))
  for (empty in list(matrix(0L, 0, 4), matrix(0L, 4, 0))) {
    expect_identical(fill_holes(empty), empty)
    expect_identical(remove_small_objects(empty), empty)
  }
  expect_identical(fill_holes(matrix(1L, 3, 3)), matrix(1L, 3, 3))
  expect_identical(vasko:::fill_holes_cpp(image_rows(c(2, NA, -1), c(5, 0, 7), c(1, 1, 1)), 8L, Inf),
                   matrix(1L, 3, 3))
})

test_that("remove_small_objects() keeps objects of exactly min_size and checks its arguments", {
  img <- image_rows(c(1, 1, 0, 0, 1),
                    c(0, 0, 0, 0, 0),
                    c(1, 0, 1, 1, 1))
  expect_identical(remove_small_objects(img, 2), image_rows(c(1, 1, 0, 0, 0), c(0, 0, 0, 0, 0),
                                                              c(0, 0, 1, 1, 1)))
  expect_identical(remove_small_objects(img, 3), image_rows(c(0, 0, 0, 0, 0), c(0, 0, 0, 0, 0),
                                                              c(0, 0, 1, 1, 1)))
  expect_identical(remove_small_objects(img, Inf), img * 0L)
  expect_identical(remove_small_objects(diag(1L, 3), 3), diag(1L, 3))
  expect_identical(remove_small_objects(diag(1L, 3), 3, connectivity = 4), diag(0L, 3))
  for (bad in list(-1, NA, c(1, 2), "3")) {
    expect_error(remove_small_objects(img, bad), class = "vasko_error_number")
  }
})
