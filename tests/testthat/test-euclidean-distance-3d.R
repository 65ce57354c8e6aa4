# The exact Euclidean distance transform of a volume, against a brute force
# over every background voxel, the 2-D transform and scipy.

edt3d <- function(volume, spacing = c(1, 1, 1)) {
  vasko:::euclidean_distance_3d_cpp(volume, spacing)
}

# Every voxel's distance to the nearest background voxel, summed over the
# axes in order and rooted once, as the transform rounds it.
brute_edt3d <- function(volume, spacing) {
  d <- dim(volume)
  if (length(d) == 2) d <- c(d, 1L)
  all_at <- arrayInd(seq_along(volume), d)
  background <- all_at[!is.na(volume) & volume == 0, , drop = FALSE]
  if (nrow(background) == 0) return(array(Inf, dim(volume)))
  out <- vapply(seq_len(nrow(all_at)), function(i) {
    p <- all_at[i, ]
    sqrt(min(((spacing[1] * (background[, 1] - p[1]))^2 +
                (spacing[2] * (background[, 2] - p[2]))^2) +
               (spacing[3] * (background[, 3] - p[3]))^2))
  }, numeric(1))
  array(out, dim(volume))
}

random_volume <- function(d, foreground) {
  array(as.integer(stats::runif(prod(d)) < foreground), d)
}

test_that("euclidean_distance_3d_cpp() equals a brute force on small random volumes", {
  set.seed(20270102)
  # Spacings whose steps and squares are exact in doubles: the same bits.
  spacings <- list(c(1, 1, 1), c(4, 1, 1), c(1, 1, 4), c(0.5, 2.5, 1.25))
  for (case in seq_len(60)) {
    d <- sample(1:9, 3, replace = TRUE)
    foreground <- c(0, 0.3, 0.7, 0.95, 1)[(case %% 5) + 1]
    volume <- random_volume(d, foreground)
    if (case %% 7 == 0) {
      volume[] <- 1L
      volume[sample(length(volume), 1)] <- 0L
    }
    spacing <- spacings[[(case %% length(spacings)) + 1]]
    expect_identical(edt3d(volume, spacing), brute_edt3d(volume, spacing),
                     label = sprintf("case %d, dims %s", case, paste(d, collapse = "x")))
  }
  # Other spacings round differently along different paths to a tie: equal
  # to the last bits.
  for (case in seq_len(10)) {
    volume <- random_volume(sample(2:9, 3, replace = TRUE), 0.8)
    spacing <- c(0.3, 1.7, 0.9)
    expect_equal(edt3d(volume, spacing), brute_edt3d(volume, spacing), tolerance = 1e-14)
  }
})

test_that("euclidean_distance_3d_cpp() gives 0 on background, Inf without any, and the dims", {
  expect_identical(edt3d(array(0L, c(3, 4, 2))), array(0, c(3, 4, 2)))
  expect_identical(edt3d(array(1L, c(3, 4, 2)), c(2, 1, 0.5)), array(Inf, c(3, 4, 2)))
  expect_identical(edt3d(array(1L, c(1, 1, 1))), array(Inf, c(1, 1, 1)))
  for (d in list(c(0, 3, 2), c(3, 0, 2), c(3, 2, 0), c(0, 0))) {
    expect_identical(edt3d(array(integer(0), d)), array(numeric(0), d))
  }
  # One line along each axis: the distance to the background voxel at one end.
  for (axis in 1:3) {
    d <- c(1, 1, 1)
    d[axis] <- 6
    volume <- array(1L, d)
    volume[1] <- 0L
    spacing <- c(1, 2, 3)
    expect_identical(as.vector(edt3d(volume, spacing)), spacing[axis] * 0:5)
  }
})

test_that("euclidean_distance_3d_cpp() counts every value but 0 as foreground", {
  volume <- array(c(0L, 1L, 2L, -5L, NA, 255L, 0L, 1L), c(2, 2, 2))
  binary <- array(as.integer(is.na(volume) | volume != 0L), dim(volume))
  expect_identical(edt3d(volume, c(1, 2, 3)), edt3d(binary, c(1, 2, 3)))
  expect_identical(edt3d(binary == 1L, c(1, 2, 3)), edt3d(binary, c(1, 2, 3)))
  expect_identical(edt3d(binary * 0.5, c(1, 2, 3)), edt3d(binary * 0L, c(1, 2, 3)))
})

test_that("euclidean_distance_3d_cpp() on a matrix or one slice is the 2-D transform", {
  set.seed(7)
  for (case in seq_len(20)) {
    d <- sample(1:12, 2, replace = TRUE)
    image <- matrix(as.integer(stats::runif(prod(d)) < 0.8), d[1], d[2])
    spacing <- list(c(1, 1), c(1.5, 0.7), c(0.3, 3))[[(case %% 3) + 1]]
    flat <- unclass(vasko:::euclidean_distance_cpp(image, spacing))
    expect_identical(edt3d(image, c(spacing, 9)), flat)
    expect_identical(edt3d(array(image, c(dim(image), 1)), c(spacing, 0.1)),
                     array(flat, c(dim(image), 1)))
  }
})

test_that("euclidean_distance_3d_cpp() refuses a bad spacing or shape", {
  volume <- array(1L, c(2, 2, 2))
  spacing_message <- "The spacing must be one positive finite number per dimension of the image."
  for (spacing in list(c(1, 1), c(1, 1, 1, 1), c(1, 0, 1), c(1, -1, 1), c(1, NA, 1),
                       c(Inf, 1, 1), c(1, 1, NaN))) {
    expect_error(edt3d(volume, spacing), spacing_message, fixed = TRUE)
  }
  shape_message <- "The image must be a matrix or a three-dimensional array."
  expect_error(edt3d(1:8, c(1, 1, 1)), shape_message, fixed = TRUE)
  expect_error(edt3d(array(1L, c(2, 2, 2, 1)), c(1, 1, 1)), shape_message, fixed = TRUE)
})

test_that("euclidean_distance_3d_cpp() equals scipy's distance_transform_edt voxel for voxel", {
  skip_without_scipy()
  scipy_edt3d <- function(volume, spacing) peer_volumes(volume, list(c("edt", spacing)))[[1]]
  set.seed(11)
  cases <- list(
    list(d = c(17, 13, 11), foreground = 0.6, spacing = c(1, 1, 1)),
    list(d = c(17, 13, 11), foreground = 0.9, spacing = c(4, 1, 1)),
    list(d = c(9, 20, 16), foreground = 0.97, spacing = c(1, 1, 4)),
    list(d = c(24, 5, 30), foreground = 0.8, spacing = c(0.5, 2.5, 1.25)),
    list(d = c(1, 31, 7), foreground = 0.7, spacing = c(3, 1, 2)),
    list(d = c(12, 12, 12), foreground = 1, spacing = c(1, 2, 1), single = TRUE)
  )
  for (case in cases) {
    volume <- random_volume(case$d, case$foreground)
    if (isTRUE(case$single)) volume[5, 7, 9] <- 0L
    expect_identical(edt3d(volume, case$spacing), scipy_edt3d(volume, case$spacing),
                     label = paste(case$d, collapse = "x"))
  }
})

# The search over the nearest voxels (where the spacing keeps every sum
# exact) against the lower envelope of every line, the way the transform
# went before it: the same bits on volumes that reach every branch.
edt3d_by <- function(volume, spacing, path) {
  vasko:::euclidean_distance_3d_path_cpp(volume, spacing, path)
}

# Background in runs along every axis, single background voxels, lines
# without any background and stretches of noise.
runs_volume <- function(d) {
  volume <- array(1L, d)
  for (k in seq_len(sample(0:4, 1))) {
    at <- lapply(d, function(n) {
      from <- sample(n, 1)
      from:min(n, from + sample(0:(n %/% 2), 1))
    })
    volume[at[[1]], at[[2]], at[[3]]] <- 0L
  }
  volume[sample(length(volume), sample(0:3, 1))] <- 0L
  if (stats::runif(1) < 0.3) {
    noisy <- sample(length(volume), length(volume) %/% 4)
    volume[noisy] <- as.integer(stats::runif(length(noisy)) < 0.6)
  }
  volume
}

test_that("euclidean_distance_3d_cpp() by the search equals the envelope on random volumes", {
  set.seed(29)
  spacings <- list(c(1, 1, 1), c(4, 1, 1), c(1, 4, 1), c(1, 1, 4), c(0.5, 2.5, 1.25),
                   c(2, 3, 0.25), c(1, 1024, 1), c(0.3, 1.7, 0.9))
  for (case in seq_len(300)) {
    d <- c(sample(1:36, 1), sample(1:36, 1), sample(1:36, 1))
    # Long lines along two axes, beyond the search's reach.
    if (case %% 5 == 0) d <- sample(c(sample(1:3, 1), sample(140:200, 2)))
    volume <- runs_volume(d)
    spacing <- spacings[[(case %% length(spacings)) + 1]]
    if (case %% 3 == 0) volume <- array(as.raw(volume), d)
    envelope <- edt3d_by(volume, spacing, "envelope")
    label <- sprintf("case %d, dims %s, spacing %s", case, paste(d, collapse = "x"),
                     paste(spacing, collapse = ","))
    expect_identical(edt3d_by(volume, spacing, "search"), envelope, label = label)
    expect_identical(edt3d(volume, spacing), envelope, label = label)
  }
})

test_that("euclidean_distance_3d_cpp() is exact where the search hands lines to the envelope", {
  # Far from the background along columns or slices (beyond the search's
  # reach), rows not a whole number of eight-line groups, and with a column
  # step whose squared sums a float does not hold: each against a brute force.
  far_along <- function(d, axis) {
    volume <- array(1L, d)
    at <- lapply(d, seq_len)
    at[[axis]] <- c(1L, d[axis])
    volume[at[[1]], at[[2]], at[[3]]] <- 0L
    volume[2, 2, 2] <- 0L
    volume
  }
  cases <- list(
    list(volume = far_along(c(5, 280, 3), 2), spacing = c(1, 1, 1)),
    list(volume = far_along(c(3, 4, 280), 3), spacing = c(1, 1, 1)),
    list(volume = far_along(c(9, 280, 2), 2), spacing = c(4, 1, 1)),
    list(volume = far_along(c(3, 280, 3), 2), spacing = c(1, 0.5, 2)),
    list(volume = replace(array(1L, c(3, 6, 4)), c(1, 55), 0L), spacing = c(1, 1024, 1))
  )
  set.seed(3)
  noisy <- array(as.integer(stats::runif(7 * 11 * 5) < 0.85), c(7, 11, 5))
  cases[[length(cases) + 1]] <- list(volume = noisy, spacing = c(1, 1024, 1))
  for (i in seq_along(cases)) {
    volume <- cases[[i]]$volume
    spacing <- cases[[i]]$spacing
    expected <- brute_edt3d(volume, spacing)
    expect_identical(edt3d_by(volume, spacing, "search"), expected, label = paste("case", i))
    expect_identical(edt3d_by(volume, spacing, "envelope"), expected, label = paste("case", i))
  }
})

test_that("euclidean_distance_3d_path_cpp() refuses an unknown path", {
  expect_error(edt3d_by(array(1L, c(2, 2, 2)), c(1, 1, 1), "fast"),
               "The path must be \"envelope\" or \"search\".", fixed = TRUE)
})
