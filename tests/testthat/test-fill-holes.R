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

test_that("fill_holes(max_size = ) fills the holes of at most that many pixels", {
  set.seed(162)
  for (trial in 1:40) {
    size <- sample(c(1:4, 16:18, 63:65), 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "blobs", "bars"), 1))
    for (connectivity in c(4, 8)) {
      background <- label_by_search(image == 0L, if (connectivity == 8) 4 else 8)
      sizes <- tabulate(background[background > 0L])
      inner <- setdiff(seq_along(sizes), touches_border(background))
      max_size <- sample(c(0:5, Inf), 1)
      small <- inner[sizes[inner] <= max_size]
      expected <- (image != 0L | matrix(background %in% small, nrow(image))) * 1L
      expect_identical(fill_holes(image, connectivity, max_size), expected,
                       info = paste(trial, connectivity, max_size))
    }
  }
})

test_that("fill_holes(max_size = ) agrees with scikit-image's remove_small_holes() on hand-worked holes", {
  # Holes of 1, 2 and 4 pixels, and a 4-pixel background piece on the
  # border. scikit-image 0.19.3, remove_small_holes(x, area_threshold = a):
  #   a = 2 fills the 1-pixel hole; a = 3 also the 2-pixel one; a = 5 also
  #   the 4-pixel hole, and the border piece too, which is no hole here.
  x <- image_rows(c(1, 1, 1, 1, 1, 1, 1, 1, 0, 0),
                  c(1, 0, 1, 0, 0, 1, 1, 1, 0, 0),
                  c(1, 1, 1, 1, 1, 1, 0, 0, 1, 1),
                  c(1, 1, 1, 1, 1, 1, 0, 0, 1, 1),
                  c(1, 1, 1, 1, 1, 1, 1, 1, 1, 1))
  one <- x; one[2, 2] <- 1L
  two <- one; two[2, 4:5] <- 1L
  four <- two; four[3:4, 7:8] <- 1L
  expect_identical(fill_holes(x, max_size = 0), x)
  expect_identical(fill_holes(x, max_size = 1), one)   # area_threshold = 2
  expect_identical(fill_holes(x, max_size = 2), two)   # area_threshold = 3
  expect_identical(fill_holes(x, max_size = 3), two)
  expect_identical(fill_holes(x, max_size = 4), four)  # area_threshold = 5, less the border piece
  expect_identical(fill_holes(x, max_size = Inf), fill_holes(x))
  for (bad in list(-1, NA, c(1, 2), "3")) {
    expect_error(fill_holes(x, max_size = bad), "`max_size`", class = "vasko_error_number")
  }
})
