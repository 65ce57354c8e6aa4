# City-block and chessboard distances of volumes, against a brute force
# over every background voxel.

chamfer_3d <- function(image, metric) vasko:::chamfer_distance_3d_cpp(image, metric)

brute_chamfer_3d <- function(image, metric) {
  d <- dim(image)
  if (length(d) == 2) d <- c(d, 1L)
  background <- which(array(image == 0, d), arr.ind = TRUE)
  all_voxels <- which(array(TRUE, d), arr.ind = TRUE)
  out <- rep(Inf, prod(d))
  if (nrow(background) > 0) {
    for (k in seq_len(nrow(all_voxels))) {
      gaps <- abs(sweep(background, 2, all_voxels[k, ]))
      out[k] <- min(if (metric == "cityblock") rowSums(gaps) else apply(gaps, 1, max))
    }
  }
  array(out, dim(image))
}

random_volume <- function(dims, p) array(as.integer(runif(prod(dims)) < p), dims)

test_that("chamfer_distance_3d_cpp equals a brute force on small random volumes", {
  set.seed(20270102)
  for (case in 1:60) {
    dims <- sample(1:9, 3, replace = TRUE)
    # Sparse foreground too: slices with foreground in few groups of rows
    # are joined group by group, the others whole.
    p <- sample(c(0.02, 0.1, 0.5, 0.9, 0.98), 1)
    image <- random_volume(dims, p)
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(chamfer_3d(image, metric), brute_chamfer_3d(image, metric),
                       info = paste(metric, paste(dims, collapse = "x"), p))
    }
  }
})

# The transform slice by slice, joined along the slices in R: each slice's
# 2-D transform, then the forward and backward passes over the slices.
slice_joined_chamfer_3d <- function(image, metric) {
  d <- dim(image)
  out <- array(0, d)
  for (s in seq_len(d[3])) {
    out[, , s] <- vasko:::distance_transform_cpp(matrix(as.integer(image[, , s] != 0), d[1]),
                                                 if (metric == "cityblock") 1L else 2L)
  }
  step <- function(x) {
    if (metric == "cityblock") return(x + 1)
    up <- rbind(x[-1, , drop = FALSE], Inf)
    down <- rbind(Inf, x[-nrow(x), , drop = FALSE])
    x <- pmin(x, up, down)
    left <- cbind(x[, -1, drop = FALSE], Inf)
    right <- cbind(Inf, x[, -ncol(x), drop = FALSE])
    pmin(x, left, right) + 1
  }
  plane <- function(s) matrix(out[, , s], d[1], d[2])
  for (s in seq_len(d[3])[-1]) out[, , s] <- pmin(plane(s), step(plane(s - 1)))
  for (s in rev(seq_len(d[3] - 1))) out[, , s] <- pmin(plane(s), step(plane(s + 1)))
  out
}

test_that("chamfer_distance_3d_cpp equals slice-by-slice joins on volumes with results of megabytes", {
  # Results above 4 MB have their pages faulted in first, in chunks of 16 MB.
  set.seed(29)
  for (case in list(list(dims = c(130L, 70L, 60L), p = 0.5), list(dims = c(97L, 61L, 101L), p = 0.03),
                    list(dims = c(64L, 257L, 33L), p = 0.995), list(dims = c(300L, 300L, 31L), p = 0.2))) {
    image <- random_volume(case$dims, case$p)
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(chamfer_3d(image, metric), slice_joined_chamfer_3d(image, metric),
                       info = paste(metric, paste(case$dims, collapse = "x"), case$p))
    }
  }
  # Many random volumes, sparse ones and ones whose slices alternate
  # between sparse and dense, against the same joins.
  for (case in 1:40) {
    dims <- c(sample(c(1:20, 63L, 64L, 65L), 1), sample(1:40, 1), sample(2:25, 1))
    p <- sample(list(0.01, 0.04, 0.15, 0.6, c(0.02, 0.7)), 1)[[1]]
    image <- array(as.integer(runif(prod(dims)) < rep(rep_len(p, dims[3]), each = prod(dims[1:2]))),
                   dims)
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(chamfer_3d(image, metric), slice_joined_chamfer_3d(image, metric),
                       info = paste(metric, paste(dims, collapse = "x"), paste(p, collapse = "/")))
    }
  }
  # Sparse volumes of a few solid boxes, where the distances run across
  # slices that have foreground in few groups of rows.
  for (case in 1:30) {
    dims <- c(sample(c(9:40, 64L, 65L), 1), sample(5:40, 1), sample(3:20, 1))
    image <- array(0L, dims)
    for (box in seq_len(sample(1:4, 1))) {
      lower <- vapply(dims, function(n) sample.int(n, 1), integer(1))
      upper <- pmin(dims, lower + sample(0:7, 3, replace = TRUE))
      image[lower[1]:upper[1], lower[2]:upper[2], lower[3]:upper[3]] <- 1L
    }
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(chamfer_3d(image, metric), slice_joined_chamfer_3d(image, metric),
                       info = paste(metric, "boxes", paste(dims, collapse = "x")))
    }
  }
  # A raw volume reads as the integer one.
  image <- random_volume(c(90L, 80L, 75L), 0.9)
  expect_identical(chamfer_3d(array(as.raw(image), dim(image)), "chessboard"),
                   chamfer_3d(image, "chessboard"))
})

test_that("chamfer_distance_3d_cpp handles whole, empty and single-background volumes", {
  dims <- c(5L, 4L, 7L)
  one_background <- array(1L, dims)
  one_background[2, 3, 6] <- 0L
  cases <- list(all_foreground = array(1L, dims), all_background = array(0L, dims),
                one_background = one_background,
                # A background voxel only in the first slice: distances run
                # through slices with none.
                first_slice = {
                  x <- array(1L, dims); x[5, 1, 1] <- 0L; x
                })
  for (name in names(cases)) {
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(chamfer_3d(cases[[name]], metric),
                       brute_chamfer_3d(cases[[name]], metric), info = paste(name, metric))
    }
  }
  expect_true(all(chamfer_3d(array(1L, dims), "chessboard") == Inf))
  # A hand-worked corner: from (1, 1, 1) to (5, 4, 7) is 4 + 3 + 6 steps,
  # or max(4, 3, 6) with diagonals.
  corner <- array(1L, dims)
  corner[1, 1, 1] <- 0L
  expect_identical(chamfer_3d(corner, "cityblock")[5, 4, 7], 13)
  expect_identical(chamfer_3d(corner, "chessboard")[5, 4, 7], 6)
})

test_that("chamfer_distance_3d_cpp gives a matrix exactly the 2-D transform", {
  set.seed(7)
  for (dims in list(c(1L, 1L), c(9L, 13L), c(40L, 3L))) {
    image <- random_volume(dims, 0.8)
    expect_identical(chamfer_3d(image, "cityblock"), vasko:::distance_transform_cpp(image, 1L))
    expect_identical(chamfer_3d(image, "chessboard"), vasko:::distance_transform_cpp(image, 2L))
    one_slice <- array(image, c(dims, 1L))
    expect_identical(c(chamfer_3d(one_slice, "chessboard")),
                     c(vasko:::distance_transform_cpp(image, 2L)))
  }
})

test_that("chamfer_distance_3d_cpp reads other values and NA as foreground and keeps the dims", {
  image <- array(c(0L, 5L, NA, -1L, 1L, 0L, 255L, 1L), c(2L, 2L, 2L))
  binary <- array(as.integer(is.na(image) | image != 0), dim(image))
  for (metric in c("cityblock", "chessboard")) {
    expect_identical(chamfer_3d(image, metric), brute_chamfer_3d(binary, metric))
    expect_identical(chamfer_3d(image == 1, metric),
                     brute_chamfer_3d(array(as.integer(image %in% 1L | is.na(image)), dim(image)),
                                      metric))
  }
  expect_identical(dim(chamfer_3d(array(1L, c(0L, 3L, 2L)), "cityblock")), c(0L, 3L, 2L))
})

test_that("chamfer_distance_3d_cpp refuses other metrics and shapes", {
  image <- array(1L, c(2L, 2L, 2L))
  expect_error(chamfer_3d(image, "euclidean"), "cityblock")
  expect_error(chamfer_3d(image, "manhattan"), "Unknown metric")
  expect_error(chamfer_3d(1:8, "cityblock"), "matrix or a three-dimensional array")
  expect_error(chamfer_3d(array(1L, c(2L, 2L, 2L, 2L)), "cityblock"),
               "matrix or a three-dimensional array")
})

test_that("chamfer_distance_3d_cpp equals scipy's distance_transform_cdt", {
  python <- "/usr/bin/python3"
  skip_if_not(file.exists(python))
  skip_if(system2(python, c("-c", shQuote("import scipy.ndimage")), stdout = FALSE,
                  stderr = FALSE) != 0, "scipy is not installed")
  set.seed(11)
  dims <- c(23L, 17L, 12L)
  image <- random_volume(dims, 0.93)
  input <- tempfile(fileext = ".raw")
  output <- tempfile(fileext = ".raw")
  on.exit(unlink(c(input, output)))
  writeBin(as.raw(image), input)
  script <- paste0(
    "import numpy as np, scipy.ndimage as nd, sys\n",
    "x = np.fromfile(sys.argv[1], dtype=np.uint8).reshape((", dims[3], ",", dims[2], ",",
    dims[1], "))\n",
    "out = [nd.distance_transform_cdt(x, metric=m) for m in ('taxicab', 'chessboard')]\n",
    "np.stack(out).astype(np.float64).tofile(sys.argv[2])\n")
  script_file <- tempfile(fileext = ".py")
  on.exit(unlink(script_file), add = TRUE)
  writeLines(script, script_file)
  expect_identical(system2(python, c(script_file, input, output)), 0L)
  theirs <- readBin(output, "double", 2 * prod(dims))
  expect_identical(c(chamfer_3d(image, "cityblock")), theirs[seq_len(prod(dims))])
  expect_identical(c(chamfer_3d(image, "chessboard")), theirs[-seq_len(prod(dims))])
})

test_that("chamfer_distance_3d_cpp gives a result or an error for hostile arguments", {
  volume <- array(c(0L, 1L, 1L, 1L, 1L, 1L, 1L, 1L), c(2L, 2L, 2L))
  images <- list(NULL, list(1, 2), "a", array(c("0", "1", NA, ""), c(2L, 1L, 2L)),
                 array(as.raw(0:7), c(2L, 2L, 2L)), array(c(0i, 1i), c(1L, 2L, 1L)),
                 array(c(0, 0.5, NaN, Inf, -Inf, 2^31, 1, 1), c(2L, 2L, 2L)),
                 factor(c("a", "b")), data.frame(a = 1:2), array(1:4, 4L),
                 structure(1:8, dim = c(2, 2, 2)), array(TRUE, c(1L, 1L, 3L)),
                 array(1L, c(0L, 0L, 0L)))
  metrics <- list(NULL, NA_character_, character(0), c("cityblock", "chessboard"), 1L,
                  "", list("cityblock"))
  for (image in images) {
    kept <- image
    for (metric in c(list("cityblock", "chessboard"), metrics)) {
      # R's own coercion of odd types may warn, as for the 2-D routines.
      outcome <- tryCatch(suppressWarnings(chamfer_3d(image, metric)), error = function(e) e)
      if (!inherits(outcome, "error")) {
        expect_type(outcome, "double")
        expect_identical(dim(outcome), as.integer(dim(image)))
      }
    }
    expect_identical(image, kept)
  }
  # Only valid metric names get through.
  for (metric in metrics) expect_error(chamfer_3d(volume, metric))
})
