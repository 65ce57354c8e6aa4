# Pixel classes: 0 background, 1 end, 2 path, 3 junction, 4 isolated.

test_that("skeleton_classify() classifies the hand-drawn fixtures", {
  for (name in names(skeleton_fixtures)) {
    fixture <- skeleton_fixtures[[name]]
    expect_identical(skeleton_classify(foreground_of(fixture[[1]])), fixture[[2]], info = name)
    expect_identical(skeleton_classes_reference(fixture[[1]]), fixture[[2]], info = name)
  }
})

test_that("skeleton_classify() matches the literal reference on random images", {
  set.seed(91)
  for (i in 1:80) {
    img <- random_image(sample(1:13, 1), sample(1:13, 1), sample(c("noise", "blobs", "bars"), 1),
                        odd_values = if (i %% 4 == 0) c(2L, -1L, NA_integer_) else integer(0))
    if (i %% 2 == 0) img <- thin_literal(img)
    expect_identical(skeleton_classify(foreground_of(img)), skeleton_classes_reference(img),
                     info = paste("case", i))
  }
})

test_that("skeleton_classify() keeps attributes, accepts logical and double input, and handles empty images", {
  img <- image_rows(c(1, 1, 1), c(0, 0, 1))
  dimnames(img) <- list(c("a", "b"), c("x", "y", "z"))
  before <- serialize(img, NULL)
  out <- skeleton_classify(img)
  expect_identical(serialize(img, NULL), before)
  expect_identical(dimnames(out), dimnames(img))
  expect_identical(skeleton_classify(img == 1), out)
  expect_identical(skeleton_classify(img * 1.0), out)
  for (shape in list(c(0, 3), c(3, 0))) {
    empty <- matrix(integer(0), shape[1], shape[2])
    expect_identical(skeleton_classify(empty), empty)
  }
  expect_error(skeleton_classify(1:3), class = "vasko_error_image")
})

test_that("skeleton_classify() does not depend on orientation", {
  set.seed(5)
  for (i in 1:30) {
    img <- random_skeleton(sample(2:14, 1), sample(2:14, 1))
    classes <- skeleton_classify(img)
    expect_identical(skeleton_classify(t(img)), t(classes))
    expect_identical(skeleton_classify(img[nrow(img):1, , drop = FALSE]), classes[nrow(img):1, , drop = FALSE])
    expect_identical(skeleton_classify(img[, ncol(img):1, drop = FALSE]), classes[, ncol(img):1, drop = FALSE])
  }
})

test_that("skeleton_points() lists end points, junctions once per cluster, and isolated points", {
  img <- skeleton_fixtures$junction_cluster[[1]]
  img <- cbind(img, c(0L, 0L, 1L, 0L, 0L))
  expect_identical(
    skeleton_points(img),
    data.frame(row = c(1L, 5L, 3L, 1L, 5L, 3L), col = c(1L, 1L, 3L, 6L, 6L, 7L),
               type = factor(c("end", "end", "junction", "end", "end", "isolated"),
                             levels = c("end", "junction", "isolated")),
               pixels = c(1, 1, 2, 1, 1, 1))
  )
  # A ring has no points at all.
  expect_identical(nrow(skeleton_points(skeleton_fixtures$loop[[1]])), 0L)
})

test_that("skeleton_classify() and skeleton_prune() keep only dim and dimnames", {
  img <- image_rows(c(1, 1, 1, 1), c(0, 1, 0, 0))
  dimnames(img) <- list(c("a", "b"), c("w", "x", "y", "z"))
  attr(img, "threshold") <- 0.5
  for (out in list(skeleton_classify(img), skeleton_prune(img, 1.5),
                   suppressWarnings(classify_skeleton(img), classes = "vasko_deprecated"))) {
    expect_identical(names(attributes(out)), c("dim", "dimnames"))
    expect_identical(dimnames(out), dimnames(img))
  }
  expect_identical(attributes(skeleton_classify(matrix(1L, 2, 2))), list(dim = c(2L, 2L)))
})
