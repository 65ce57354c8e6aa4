# Reference: connected groups of TRUE pixels by breadth-first search,
# one pixel at a time. Returns the groups as lists of linear indices.
groups_by_search <- function(mask, diagonal) {
  steps <- rbind(c(-1, 0), c(1, 0), c(0, -1), c(0, 1))
  if (diagonal) steps <- rbind(steps, c(-1, -1), c(-1, 1), c(1, -1), c(1, 1))
  seen <- matrix(FALSE, nrow(mask), ncol(mask))
  groups <- list()
  for (start in which(mask)) {
    if (seen[start]) next
    seen[start] <- TRUE
    queue <- start
    members <- integer(0)
    while (length(queue) > 0) {
      here <- queue[[1]]; queue <- queue[-1]
      members <- c(members, here)
      r <- (here - 1) %% nrow(mask) + 1; c <- (here - 1) %/% nrow(mask) + 1
      for (k in seq_len(nrow(steps))) {
        rr <- r + steps[k, 1]; cc <- c + steps[k, 2]
        if (rr < 1 || cc < 1 || rr > nrow(mask) || cc > ncol(mask)) next
        if (mask[rr, cc] && !seen[rr, cc]) {
          seen[rr, cc] <- TRUE
          queue <- c(queue, (cc - 1) * nrow(mask) + rr)
        }
      }
    }
    groups[[length(groups) + 1]] <- members
  }
  groups
}

test_that("count_pieces() and count_holes() agree with a breadth-first search", {
  set.seed(62)
  for (trial in 1:60) {
    size <- sample(1:14, 2, replace = TRUE)
    family <- sample(c("noise", "blobs", "bars"), 1)
    image <- random_image(size[[1]], size[[2]], family, odd_values = c(2L, -1L, NA))
    foreground <- is.na(image) | image != 0
    expect_identical(count_pieces(foreground), length(groups_by_search(foreground, TRUE)))
    border <- c(seq_len(size[[1]]), (size[[2]] - 1) * size[[1]] + seq_len(size[[1]]),
                (seq_len(size[[2]]) - 1) * size[[1]] + 1, seq_len(size[[2]]) * size[[1]])
    inner <- Filter(function(g) !any(g %in% border), groups_by_search(!foreground, FALSE))
    expect_identical(count_holes(foreground), length(inner))
    # The one read that compare_methods() makes of each image counts the same.
    measured <- vasko:::skeleton_thinness_cpp(image)
    expect_identical(unname(measured[c("pieces", "holes")]),
                     as.double(c(length(groups_by_search(foreground, TRUE)), length(inner))))
  }
})

test_that("count_pieces() and count_holes() on hand-worked shapes", {
  cases <- list(
    list(image_rows(c(1, 0, 1), c(0, 1, 0), c(1, 0, 1)), pieces = 1L, holes = 0L),
    list(image_rows(c(0, 1, 0), c(1, 0, 1), c(0, 1, 0)), pieces = 1L, holes = 1L),
    list(image_rows(c(1, 1, 1, 1), c(1, 0, 0, 1), c(1, 1, 1, 1)), pieces = 1L, holes = 1L),
    list(image_rows(c(1, 0, 1, 1)), pieces = 2L, holes = 0L),
    list(matrix(0L, 0, 3), pieces = 0L, holes = 0L),
    list(matrix(0L, 3, 3), pieces = 0L, holes = 0L)
  )
  for (case in cases) {
    expect_identical(count_pieces(case[[1]]), case$pieces)
    expect_identical(count_holes(case[[1]]), case$holes)
  }
  expect_identical(c(count_pieces(holes), count_holes(holes)), c(2L, 6L))
  expect_identical(c(count_pieces(vessels), count_holes(vessels)), c(1L, 0L))
})

test_that("removable pixels are those whose deletion keeps pieces and holes", {
  set.seed(63)
  for (trial in 1:40) {
    size <- sample(2:9, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "blobs", "bars"), 1))
    # A background margin, so that a hole opened at the border still counts.
    framed <- matrix(0L, size[[1]] + 2, size[[2]] + 2)
    framed[-c(1, nrow(framed)), -c(1, ncol(framed))] <- image
    topology <- c(count_pieces(framed), count_holes(framed))
    removable <- 0L
    for (at in which(framed == 1L)) {
      r <- (at - 1) %% nrow(framed) + 1; c <- (at - 1) %/% nrow(framed) + 1
      if (sum(framed[r + -1:1, c + -1:1]) - 1 < 2) next
      without <- framed
      without[at] <- 0L
      if (identical(c(count_pieces(without), count_holes(without)), topology)) {
        removable <- removable + 1L
      }
    }
    expect_identical(vasko:::count_removable(image), removable)
  }
})

test_that("compare_methods() measures each method's skeleton", {
  image <- matrix(0L, 7, 9)
  image[2:6, 2:8] <- 1L
  image[4, 5] <- 0L
  result <- compare_methods(image, "zhang_suen")
  skeleton <- thin(image, "zhang_suen")
  expect_identical(names(result), c("method", "pixels", "one_pixel_wide", "removable", "pieces", "holes",
                                    "pieces_kept", "holes_kept", "seconds"))
  expect_identical(result$method, "zhang_suen")
  expect_identical(result$pixels, sum(skeleton))
  expect_identical(result$removable, vasko:::count_removable(skeleton))
  expect_identical(result$pieces, count_pieces(skeleton))
  expect_identical(result$holes, 1L)
  expect_true(result$pieces_kept && result$holes_kept)
  expect_identical(attr(result, "input"), c(pixels = 34L, pieces = 1L, holes = 1L))
  # One pixel wide means no 2 x 2 block of foreground.
  expect_false(compare_methods(image, "zhang_suen", max_iter = 0)$one_pixel_wide)
  expect_true(compare_methods(diag(4), "zhang_suen")$one_pixel_wide)
  expect_error(compare_methods(image, "medial"), "`methods` must be a character vector of thinning methods")
  expect_error(compare_methods(image, character(0)), "`methods` must be")
})

test_that("compare_methods() counts pixels and full 2 x 2 blocks as a literal scan does", {
  set.seed(64)
  for (trial in 1:60) {
    size <- sample(1:9, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("noise", "bars"), 1), odd_values = c(255L, NA))
    on <- is.na(image) | image != 0
    full <- FALSE
    for (r in seq_len(nrow(on) - 1)) for (c in seq_len(ncol(on) - 1)) {
      full <- full || all(on[r:(r + 1), c:(c + 1)])
    }
    for (x in list(image, as.double(image) * matrix(1, nrow(image), ncol(image)), on)) {
      thinness <- vasko:::skeleton_thinness_cpp(x)
      expect_identical(unname(thinness[c("pixels", "full_block")]), c(sum(on), as.double(full)),
                       info = sprintf("trial %d", trial))
    }
  }
})
