# The nearest background voxel of every voxel of a volume, against a brute
# force over every background voxel, the distance transform of volumes, the
# 2-D routine and scipy.

nearest3d <- function(volume, spacing = c(1, 1, 1)) {
  vasko:::nearest_background_3d_cpp(volume, spacing)
}

# For every voxel (in storage order), the background voxels nearest to it,
# with the squared distances summed over the axes in order as the transforms
# round them; `pick` orders the ties and the first one is returned, as a
# matrix of (row, col, slice), NA without any background.
brute_nearest3d <- function(volume, spacing, pick = c("slice_row_col", "slice_col_row")) {
  pick <- match.arg(pick)
  d <- dim(volume)
  if (length(d) == 2) d <- c(d, 1L)
  at <- arrayInd(seq_along(volume), d)
  background <- at[!is.na(volume) & volume == 0, , drop = FALSE]
  out <- matrix(NA_integer_, nrow(at), 3)
  if (nrow(background) == 0) return(out)
  for (i in seq_len(nrow(at))) {
    squared <- ((spacing[1] * (background[, 1] - at[i, 1]))^2 +
                  (spacing[2] * (background[, 2] - at[i, 2]))^2) +
      (spacing[3] * (background[, 3] - at[i, 3]))^2
    ties <- background[squared == min(squared), , drop = FALSE]
    first <- if (pick == "slice_row_col") {
      order(ties[, 3], ties[, 1], ties[, 2])[1]
    } else {
      order(ties[, 3], ties[, 2], ties[, 1])[1]
    }
    out[i, ] <- ties[first, ]
  }
  out
}

as_voxels <- function(nearest) {
  cbind(as.vector(nearest$row), as.vector(nearest$col), as.vector(nearest$slice))
}

# The distance from every voxel to the voxel given, as the EDT sums it.
distance_from <- function(voxels, d, spacing) {
  at <- arrayInd(seq_len(prod(d)), d)
  array(sqrt(((spacing[1] * (at[, 1] - voxels[, 1]))^2 + (spacing[2] * (at[, 2] - voxels[, 2]))^2) +
               (spacing[3] * (at[, 3] - voxels[, 3]))^2), d)
}

random_volume <- function(d, foreground) {
  array(as.integer(stats::runif(prod(d)) < foreground), d)
}

test_that("nearest_background_3d_cpp() equals a brute force and measures the EDT's distances", {
  set.seed(20270103)
  spacings <- list(c(1, 1, 1), c(4, 1, 1), c(1, 1, 4), c(0.5, 2.5, 1.25), c(2, 1, 3),
                   c(0.3, 1.7, 0.9))
  for (case in seq_len(90)) {
    d <- sample(1:9, 3, replace = TRUE)
    volume <- random_volume(d, c(0, 0.3, 0.7, 0.9, 0.97, 1)[(case %% 6) + 1])
    if (case %% 7 == 0) {
      volume[] <- 1L
      volume[sample(length(volume), 1)] <- 0L
    }
    spacing <- spacings[[(case %% length(spacings)) + 1]]
    label <- sprintf("case %d, dims %s, spacing %s", case, paste(d, collapse = "x"),
                     toString(spacing))
    nearest <- nearest3d(volume, spacing)
    expect_identical(lapply(nearest, dim), list(row = d, col = d, slice = d), label = label)
    expect_identical(as_voxels(nearest), brute_nearest3d(volume, spacing), label = label)
    if (any(volume == 0L)) {
      expect_identical(distance_from(as_voxels(nearest), d, spacing),
                       vasko:::euclidean_distance_3d_cpp(volume, spacing), label = label)
    }
  }
})

test_that("nearest_background_3d_cpp() on a hand-worked volume", {
  # Background at (1, 1, 1) and (3, 3, 3) of a 3 x 3 x 3 cube; the centre is
  # sqrt(3) from both and takes the smaller slice.
  volume <- array(1L, c(3, 3, 3))
  volume[1, 1, 1] <- 0L
  volume[3, 3, 3] <- 0L
  nearest <- nearest3d(volume)
  expect_identical(c(nearest$row[2, 2, 2], nearest$col[2, 2, 2], nearest$slice[2, 2, 2]),
                   c(1L, 1L, 1L))
  expect_identical(c(nearest$row[3, 3, 2], nearest$col[3, 3, 2], nearest$slice[3, 3, 2]),
                   c(3L, 3L, 3L))
  # Voxel (3, 1, 1) of a 3 x 1 x 3 volume: (3, 1, 3) is two slices away,
  # (1, 1, 2) two rows and one slice; thick slices change the answer.
  line <- array(1L, c(3, 1, 3))
  line[1, 1, 2] <- 0L
  line[3, 1, 3] <- 0L
  corner <- function(spacing) {
    nearest <- nearest3d(line, spacing)
    c(nearest$row[3, 1, 1], nearest$slice[3, 1, 1])
  }
  expect_identical(corner(c(1, 1, 1)), c(3L, 3L))
  expect_identical(corner(c(1, 1, 10)), c(1L, 2L))
  expect_identical(corner(c(10, 1, 1)), c(3L, 3L))
  # Background voxels are their own nearest.
  expect_identical(nearest$slice[3, 3, 3], 3L)
})

test_that("nearest_background_3d_cpp() reads integer, logical and raw voxels alike", {
  set.seed(5)
  volume <- random_volume(c(6, 7, 5), 0.8)
  expected <- nearest3d(volume, c(1, 2, 3))
  expect_identical(nearest3d(volume == 1L, c(1, 2, 3)), expected)
  expect_identical(nearest3d(array(as.raw(volume), dim(volume)), c(1, 2, 3)), expected)
  # Every value but 0 is foreground: NA, 2, -5, 255.
  odd <- volume
  odd[odd == 1L] <- sample(c(1L, 2L, -5L, NA, 255L), sum(volume), replace = TRUE)
  expect_identical(nearest3d(odd, c(1, 2, 3)), expected)
  lgl <- volume == 1L
  lgl[sample(which(lgl), 10)] <- NA
  expect_identical(nearest3d(lgl, c(1, 2, 3)), expected)
  raw <- array(as.raw(volume * 255L), dim(volume))
  expect_identical(nearest3d(raw, c(1, 2, 3)), expected)
  # Doubles through a copy of each slice: 0.5 and NaN are foreground too.
  real <- volume * 1.0
  real[real == 1] <- sample(c(1, 0.5, NaN, -2), sum(volume), replace = TRUE)
  expect_identical(nearest3d(real, c(1, 2, 3)), expected)
  expect_error(nearest3d(array(as.character(volume), dim(volume))), "integer, logical, raw or double")
})

test_that("nearest_background_3d_cpp() on a matrix or one slice is the 2-D routine", {
  set.seed(8)
  for (case in seq_len(20)) {
    d <- sample(1:12, 2, replace = TRUE)
    image <- matrix(as.integer(stats::runif(prod(d)) < c(0.5, 0.8, 0.95, 1)[case %% 4 + 1]),
                    d[1], d[2])
    spacing <- list(c(1, 1), c(1.5, 0.7), c(0.3, 3))[[(case %% 3) + 1]]
    flat <- lapply(vasko:::nearest_background_cpp(image, spacing), unclass)
    slice <- array(ifelse(is.na(flat$row), NA_integer_, 1L), d)
    expect_identical(nearest3d(image, c(spacing, 9)), c(flat, list(slice = slice)))
    one <- nearest3d(array(image, c(d, 1)), c(spacing, 0.1))
    expect_identical(lapply(one, as.vector), lapply(c(flat, list(slice = slice)), as.vector))
    expect_identical(dim(one$slice), c(d, 1L))
  }
})

test_that("nearest_background_3d_cpp() on empty volumes and bad arguments", {
  for (d in list(c(0, 3, 2), c(3, 0, 2), c(3, 2, 0), c(0, 0))) {
    empty <- array(integer(0), d)
    expect_identical(nearest3d(empty), list(row = empty, col = empty, slice = empty))
  }
  volume <- array(1L, c(2, 3, 4))
  na <- array(NA_integer_, dim(volume))
  expect_identical(nearest3d(volume, c(2, 1, 0.5)), list(row = na, col = na, slice = na))
  expect_error(nearest3d(volume, c(1, 1)), "one positive finite number per dimension")
  expect_error(nearest3d(volume, c(1, 0, 1)), "one positive finite number per dimension")
  expect_error(nearest3d(1:8), "matrix or a three-dimensional array")
})

test_that("nearest_background_3d_cpp() agrees with scipy's feature transform but for ties", {
  skip_without_scipy()
  scipy_nearest3d <- function(volume, spacing) peer_volumes(volume, list(c("nearest", spacing)))[[1]]
  set.seed(12)
  cases <- list(
    list(d = c(9, 8, 7), foreground = 0.6, spacing = c(1, 1, 1)),
    list(d = c(9, 8, 7), foreground = 0.9, spacing = c(4, 1, 1)),
    list(d = c(6, 10, 9), foreground = 0.95, spacing = c(1, 1, 4)),
    list(d = c(10, 5, 8), foreground = 0.8, spacing = c(0.5, 2.5, 1.25)),
    list(d = c(1, 12, 7), foreground = 0.7, spacing = c(3, 1, 2))
  )
  for (case in cases) {
    volume <- random_volume(case$d, case$foreground)
    label <- paste(case$d, collapse = "x")
    ours <- as_voxels(nearest3d(volume, case$spacing))
    theirs <- scipy_nearest3d(volume, case$spacing)
    # scipy keeps the smallest slice, then column, then row of equally near
    # voxels; this routine the smallest slice, then row, then column.
    expect_identical(theirs, brute_nearest3d(volume, case$spacing, "slice_col_row"), label = label)
    same_pick <- rowSums(brute_nearest3d(volume, case$spacing, "slice_row_col") != theirs) == 0
    expect_identical(ours[same_pick, ], theirs[same_pick, ], label = label)
    expect_identical(distance_from(ours, case$d, case$spacing),
                     distance_from(theirs, case$d, case$spacing), label = label)
  }
})

test_that("nearest_background() takes volumes with their spacing, dimnames and types", {
  set.seed(3)
  plain <- random_volume(c(5, 6, 4), 0.85)
  names <- list(letters[1:5], NULL, paste0("z", 1:4))
  dimnames(plain) <- names
  volume <- as_volume(plain, spacing = c(1, 1, 3))
  nearest <- nearest_background(volume)
  expect_named(nearest, c("row", "col", "slice"))
  expected <- nearest3d(unclass(plain), c(1, 1, 3))
  for (axis in names(nearest)) {
    expect_identical(attributes(nearest[[axis]]),
                     list(dim = c(5L, 6L, 4L), dimnames = names, spacing = c(1, 1, 3)))
    expect_identical(as.vector(nearest[[axis]]), as.vector(expected[[axis]]))
  }
  # An explicit spacing wins over the volume's; the voxels go with it.
  thin <- nearest_background(volume, spacing = c(2, 1, 0.5))
  expect_identical(attr(thin$slice, "spacing"), c(2, 1, 0.5))
  expect_identical(as.vector(thin$slice), as.vector(nearest3d(unclass(plain), c(2, 1, 0.5))$slice))
  # Logical, raw and 0/255 volumes (an integer one of 4 slices marked as a
  # volume) give the same voxels; so does a spacing
  # far outside the range of squares, in its own unit.
  for (same in list(plain == 1L, array(as.raw(plain), dim(plain), names),
                    as_volume(array(plain * 255L, dim(plain), names)))) {
    expect_identical(lapply(nearest_background(same, spacing = c(1, 1, 3)), as.vector),
                     lapply(nearest, as.vector))
  }
  tiny <- nearest_background(volume, spacing = c(1, 1, 3) * 2^-400)
  expect_identical(lapply(tiny, as.vector), lapply(nearest, as.vector))
  # A volume of one slice gives the answer of its matrix.
  image <- plain[, , 2]
  one <- nearest_background(as_volume(image))
  flat <- nearest_background(image)
  expect_identical(lapply(one[c("row", "col")], as.vector), lapply(flat, as.vector))
  expect_identical(dim(one$slice), c(5L, 6L, 1L))
})

test_that("nearest_background() refuses bad volumes and spacings with classed errors", {
  volume <- as_volume(array(1L, c(3, 3, 3)))
  expect_error(nearest_background(volume, spacing = c(1, 2)), class = "vasko_error_spacing")
  expect_error(nearest_background(volume, spacing = c(1, -1, 1)), class = "vasko_error_spacing")
  expect_error(nearest_background(array(1L, c(2, 2, 2, 2))), class = "vasko_error_image")
  missing <- array(c(0L, NA, 1L), c(3, 3, 5))
  expect_error(nearest_background(missing), class = "vasko_error_image")
  expect_error(nearest_background(array(c(0, 0.5), c(2, 2, 5))), class = "vasko_error_image")
})

test_that("nearest_background_3d_path_cpp() by search gives the envelope path's voxels, ties included", {
  by_path <- function(volume, spacing, path) {
    vasko:::nearest_background_3d_path_cpp(volume, spacing, path)
  }
  # Shapes full of equally near voxels: a centred box in background, a box
  # with background planes on every side, a cross, single voxels.
  symmetric <- function(d) {
    volume <- array(0L, d)
    inner <- lapply(d, function(n) seq_len(n)[seq_len(n) > n %/% 4 & seq_len(n) <= n - n %/% 4])
    volume[inner[[1]], inner[[2]], inner[[3]]] <- 1L
    volume
  }
  walled <- function(d) {
    volume <- array(1L, d)
    volume[c(1, d[1]), , ] <- 0L
    volume[, c(1, d[2]), ] <- 0L
    if (d[3] > 2) volume[, , c(1, d[3])] <- 0L
    volume
  }
  cross <- function(d) {
    volume <- array(1L, d)
    volume[(d[1] + 1) %/% 2, , ] <- 0L
    volume[, (d[2] + 1) %/% 2, ] <- 0L
    volume[, , (d[3] + 1) %/% 2] <- 0L
    volume
  }
  # Dyadic spacings take the search; the others, and spacings whose sums
  # leave the floats (1024), the envelope on some or all lines.
  spacings <- list(c(1, 1, 1), c(4, 1, 1), c(1, 1, 4), c(2, 1, 3), c(0.5, 2, 1.25),
                   c(1024, 1, 1), c(1, 1024, 0.5), c(0.25, 1, 1024), c(0.3, 1.7, 0.9))
  set.seed(20270102)
  for (case in seq_len(240)) {
    d <- sample(c(1:10, 17, 33), 3, replace = TRUE)
    volume <- switch(case %% 8 + 1,
      random_volume(d, 0.5),
      random_volume(d, 0.9),
      random_volume(d, 0.99),
      symmetric(d),
      walled(d),
      cross(d),
      { v <- array(1L, d); v[sample(length(v), min(3, length(v)))] <- 0L; v },
      { v <- random_volume(d, 0.97); v[, , sample(d[3], 1)] <- 0L; v })
    spacing <- spacings[[case %% length(spacings) + 1]]
    if (case %% 5 == 0) volume <- array(as.raw(volume), d)
    if (case %% 7 == 0) volume <- array(as.double(volume) * 0.5, d)
    label <- sprintf("case %d, dims %s, spacing %s", case, paste(d, collapse = "x"),
                     toString(spacing))
    expect_identical(by_path(volume, spacing, "search"), by_path(volume, spacing, "envelope"),
                     label = label)
  }
  # Lines longer than the search's reach: runs of foreground of 300 voxels
  # along each axis, from one background voxel at the end.
  for (d in list(c(300, 2, 3), c(3, 300, 2), c(2, 3, 300))) {
    volume <- array(1L, d)
    volume[1, 1, 1] <- 0L
    volume[d[1], d[2], d[3]] <- 0L
    for (spacing in list(c(1, 1, 1), c(1, 2, 0.5))) {
      expect_identical(by_path(volume, spacing, "search"), by_path(volume, spacing, "envelope"))
      expect_identical(by_path(volume, spacing, "search"), nearest3d(volume, spacing))
    }
  }
  expect_error(by_path(array(1L, c(2, 2, 2)), c(1, 1, 1), "fast"), "envelope")
})
