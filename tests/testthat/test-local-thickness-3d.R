# Local thickness of a volume by its definition: the squared distance of
# every voxel to the nearest background voxel, summed as
# ((row * dr)^2 + (col * dc)^2) + (slice * ds)^2, then every foreground
# voxel c paints 2 d(c) on the voxels p with |p - c|^2 < d(c)^2, each voxel
# keeping the largest value painted on it.
brute_force_thickness_3d <- function(volume, spacing) {
  at <- arrayInd(seq_along(volume), dim(volume))
  squared_to <- function(k, to) {
    ((spacing[[1]] * (to[, 1] - at[k, 1]))^2 + (spacing[[2]] * (to[, 2] - at[k, 2]))^2) +
      (spacing[[3]] * (to[, 3] - at[k, 3]))^2
  }
  foreground <- which(volume != 0)
  background <- at[volume == 0, , drop = FALSE]
  out <- array(0, dim(volume))
  if (nrow(background) == 0L) {
    out[foreground] <- Inf
    return(out)
  }
  for (k in foreground) {
    squared <- min(squared_to(k, background))
    inside <- squared_to(k, at) < squared
    out[inside] <- pmax(out[inside], 2 * sqrt(squared))
  }
  out
}

test_that("local_thickness() of a volume matches its definition on random volumes", {
  set.seed(61)
  spacings <- list(c(1, 1, 1), c(1, 1, 2.5), c(0.7, 1.3, 1), c(2, 1, 0.5), c(1, 3, 1))
  for (i in 1:60) {
    size <- sample(1:8, 3, replace = TRUE)
    # From a few background voxels to mostly background, and none at all.
    share <- c(0.95, 0.8, 0.6, 0.3, 1)[i %% 5 + 1]
    volume <- array(as.integer(runif(prod(size)) < share), size)
    s <- spacings[[i %/% 5 %% length(spacings) + 1]]
    info <- paste("case", i, toString(s), paste(size, collapse = " x "))
    expect_identical(unclass(vasko:::local_thickness_3d_cpp(volume, s)),
                     brute_force_thickness_3d(volume, s), info = info)
  }
})

test_that("local_thickness() of a volume matches its definition where balls are large", {
  skip_on_cran()
  set.seed(62)
  # Smooth blobs (balls up to a few voxels across, centres that hold each
  # other two voxels apart) and a ball with a speck beside it.
  blobs <- function(n) {
    grid <- arrayInd(seq_len(n^3), c(n, n, n))
    centres <- matrix(runif(9, 1, n), 3)
    near <- apply(centres, 2, function(p) sqrt(colSums((t(grid) - p)^2)) < runif(1, 3, 5))
    array(as.integer(rowSums(near) > 0), c(n, n, n))
  }
  ball <- array(0L, c(13, 12, 11))
  at <- arrayInd(seq_along(ball), dim(ball))
  ball[(at[, 1] - 7)^2 + (at[, 2] - 6.5)^2 + (at[, 3] - 6)^2 <= 25] <- 1L
  ball[1, 1, 1] <- 1L
  cases <- list(list(blobs(13), c(1, 1, 1)), list(blobs(12), c(1.5, 1, 0.75)),
                list(ball, c(1, 1, 1)), list(ball, c(1, 2, 1)))
  for (case in cases) {
    expect_identical(local_thickness(as_volume(case[[1]], case[[2]])),
                     volume_result(brute_force_thickness_3d(case[[1]], case[[2]]), case[[1]], case[[2]]),
                     info = toString(case[[2]]))
  }
})

test_that("local_thickness() of a volume takes every storage type, and one slice gives the image's answer", {
  set.seed(63)
  volume <- array(as.integer(runif(6 * 7 * 5) < 0.7), c(6, 7, 5))
  s <- c(1, 0.5, 2)
  expected <- vasko:::local_thickness_3d_cpp(volume, s)
  expect_identical(vasko:::local_thickness_3d_cpp(volume == 1L, s), expected)
  expect_identical(vasko:::local_thickness_3d_cpp(array(as.raw(volume), dim(volume)), s), expected)
  # A 0/1 double volume (more than 4 slices) is read as its integers.
  expect_identical(unclass(local_thickness(volume * 1, spacing = s)),
                   volume_result(unclass(expected), volume, s))
  img <- matrix(as.integer(runif(20 * 30) < 0.7), 20, 30)
  plane <- local_thickness(img, spacing = c(1, 1.5))
  expect_identical(vasko:::local_thickness_3d_cpp(array(as.raw(img), dim(img)), c(1, 1.5)), unclass(plane))
  in_volume <- local_thickness(as_volume(img, spacing = c(1, 1.5, 4)))
  expect_identical(dim(in_volume), c(20L, 30L, 1L))
  expect_identical(as.vector(in_volume), as.vector(plane))
})

test_that("local_thickness() of a volume gives the hand-worked thickness in units", {
  # A slab 3 voxels thick along the rows, cut by the other borders: its
  # centre plane is 2 rows from the background, so balls 4 rows across.
  slab <- array(0L, c(5, 7, 6), dimnames = list(letters[1:5], NULL, NULL))
  slab[2:4, , ] <- 1L
  lt <- local_thickness(as_volume(slab, spacing = c(0.5, 1, 3)))
  expect_identical(attr(lt, "spacing"), c(0.5, 1, 3))
  expect_identical(dimnames(lt), dimnames(slab))
  expect_false(inherits(lt, "vasko_volume"))
  expect_identical(unique(as.vector(lt[2:4, , ])), 2)
  expect_identical(unique(as.vector(lt[c(1, 5), , ])), 0)
  # The spacing given replaces the volume's own.
  expect_identical(unique(as.vector(local_thickness(as_volume(slab), spacing = 2)[3, , ])), 8)
  expect_identical(as.vector(local_thickness(array(TRUE, c(2, 2, 5)))), rep(Inf, 20))
  expect_identical(as.vector(local_thickness(array(FALSE, c(2, 2, 5)))), rep(0, 20))
  expect_identical(dim(local_thickness(array(FALSE, c(0, 2, 5)))), c(0L, 2L, 5L))
})

test_that("local_thickness() of a volume checks its arguments", {
  volume <- as_volume(array(1L, c(3, 3, 3)))
  expect_error(local_thickness(volume, spacing = c(1, 1)), class = "vasko_error_spacing")
  expect_error(local_thickness(volume, spacing = c(1, 0, 1)), class = "vasko_error_spacing")
  expect_error(local_thickness(array(1L, c(2, 2, 2, 2))), class = "vasko_error_image")
  expect_error(vasko:::local_thickness_3d_cpp(array(1, c(2, 2, 2)), c(1, 1, 1)),
               "integer, logical or raw", fixed = TRUE)
  expect_error(vasko:::local_thickness_3d_cpp(array(1L, c(2, 2, 2)), c(1, 1)),
               "one positive finite number per dimension", fixed = TRUE)
})

# Blobs: the union of balls of a few radii around random centres, made with
# the exact distance transform of the centres' complement.
random_blobs_3d <- function(size, seeds, radii) {
  volume <- array(0L, size)
  for (radius in radii) {
    centres <- array(1L, size)
    centres[sample(length(centres), seeds)] <- 0L
    volume[vasko:::euclidean_distance_3d_cpp(centres, c(1, 1, 1)) < radius] <- 1L
  }
  volume
}

test_that("local_thickness() of a volume paints by bricks what it paints line by line", {
  set.seed(64)
  # Spacings that shape the bricks 4 x 4 x 4, 1 x 8 x 8, 2 x 4 x 8 and
  # 16 x 2 x 2 voxels.
  spacings <- list(c(1, 1, 1), c(4, 1, 1), c(1, 1, 2.5), c(0.7, 1.3, 1), c(1, 3, 1), c(2, 1, 0.5),
                   c(1, 1, 0.3), c(0.125, 1, 1))
  # Extents on both sides of a brick's and a block's.
  extents <- c(2:6, 15:17, 31:33)
  for (i in 1:150) {
    size <- sample(extents, 3, replace = TRUE)
    volume <- if (i %% 2 == 0) {
      array(as.integer(runif(prod(size)) < runif(1, 0.3, 0.98)), size)
    } else {
      random_blobs_3d(size, sample(1:6, 1), runif(2, 1.5, 7))
    }
    s <- spacings[[i %% length(spacings) + 1]]
    expect_identical(vasko:::local_thickness_3d_cpp(volume, s),
                     vasko:::local_thickness_3d_lines_cpp(volume, s),
                     info = paste("case", i, toString(s), paste(size, collapse = " x ")))
  }
  skip_on_cran()
  # Blobs at the scale of the benchmark's, balls up to 14 voxels across.
  blobs <- random_blobs_3d(c(128, 128, 128), 60, c(5, 9, 14))
  raw_blobs <- array(as.raw(blobs), dim(blobs))
  for (s in list(c(1, 1, 1), c(4, 1, 1))) {
    expect_identical(vasko:::local_thickness_3d_cpp(raw_blobs, s),
                     vasko:::local_thickness_3d_lines_cpp(raw_blobs, s), info = toString(s))
  }
})
