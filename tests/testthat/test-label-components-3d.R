# label_components_3d_cpp() against a literal flood fill in storage order,
# against the 2-D labelling on matrices, and against scipy.ndimage.label.

label_3d <- function(image, connectivity = 26L, background = 0L) {
  vasko:::label_components_3d_cpp(image, connectivity, background)
}

# Breadth-first flood fill, voxel by voxel: components numbered in the
# order of their first voxel in R's storage order.
brute_label_3d <- function(image, connectivity, background = 0L) {
  d <- dim(image)
  if (length(d) == 2) d <- c(d, 1L)
  member <- if (background != 0L) !is.na(image) & image == 0L else is.na(image) | image != 0L
  steps <- as.matrix(expand.grid(-1:1, -1:1, -1:1))
  away <- rowSums(abs(steps))
  steps <- steps[away > 0 & away <= c(`6` = 1, `18` = 2, `26` = 3)[[as.character(connectivity)]], ,
                 drop = FALSE]
  labels <- array(0L, d)
  count <- 0L
  for (start in which(member)) {
    if (labels[start] != 0L) next
    count <- count + 1L
    labels[start] <- count
    queue <- start
    while (length(queue)) {
      at <- queue[1]; queue <- queue[-1]
      rcs <- arrayInd(at, d)
      next_to <- sweep(steps, 2, rcs, "+")
      inside <- next_to[, 1] >= 1 & next_to[, 1] <= d[1] & next_to[, 2] >= 1 &
        next_to[, 2] <= d[2] & next_to[, 3] >= 1 & next_to[, 3] <= d[3]
      for (k in which(inside)) {
        v <- next_to[k, 1] + d[1] * (next_to[k, 2] - 1 + d[2] * (next_to[k, 3] - 1))
        if (member[v] && labels[v] == 0L) {
          labels[v] <- count
          queue <- c(queue, v)
        }
      }
    }
  }
  array(labels, dim(image))
}

test_that("label_components_3d_cpp() equals a literal flood fill on small random volumes", {
  set.seed(3)
  shapes <- list(c(1, 1, 1), c(9, 1, 1), c(1, 9, 1), c(1, 1, 9), c(2, 3, 5), c(5, 7, 3),
                 c(9, 9, 9), c(4, 9, 2), c(7, 2, 8), c(3, 3, 3),
                 # Lines of one word, one word and a voxel, and more.
                 c(64, 2, 3), c(65, 3, 2), c(130, 3, 3))
  for (d in shapes) {
    n <- prod(d)
    for (p in c(0.3, 0.5, 0.7)) {
      image <- array(as.integer(runif(n) < p), d)
      for (connectivity in c(6L, 18L, 26L)) {
        for (background in 0:1) {
          expect_identical(label_3d(image, connectivity, background),
                           brute_label_3d(image, connectivity, background),
                           info = sprintf("%s p=%g c=%d b=%d", paste(d, collapse = "x"), p,
                                          connectivity, background))
        }
      }
    }
  }
})

test_that("label_components_3d_cpp() handles uniform volumes, one background voxel and odd values", {
  full <- array(1L, c(4, 5, 6))
  one_hole <- full
  one_hole[2, 3, 4] <- 0L
  odd <- array(c(0L, 2L, NA, -1L, 0L, 0L, 7L), c(3, 4, 5))
  for (connectivity in c(6L, 18L, 26L)) {
    expect_identical(label_3d(full, connectivity), full)
    expect_identical(label_3d(full, connectivity, 1L), full * 0L)
    expect_identical(label_3d(full * 0L, connectivity), full * 0L)
    expect_identical(label_3d(full * 0L, connectivity, 1L), full)
    expect_identical(label_3d(one_hole, connectivity), one_hole)
    expect_identical(label_3d(one_hole, connectivity, 1L), 1L - one_hole)
    expect_identical(label_3d(odd, connectivity), brute_label_3d(odd, connectivity))
    expect_identical(label_3d(odd, connectivity, 1L), brute_label_3d(odd, connectivity, 1L))
  }
  # Each step kind joins only under the connectivities that include it.
  pair <- function(second) {
    v <- array(0L, c(3, 3, 3)); v[1, 1, 1] <- 1L; v[second[1], second[2], second[3]] <- 1L; v
  }
  cases <- list(face = list(c(1, 1, 2), c(1, 1, 1)), edge = list(c(1, 2, 2), c(1, 2, 2)),
                corner = list(c(2, 2, 2), c(2, 2, 2)))
  joined <- list(face = c(TRUE, TRUE, TRUE), edge = c(FALSE, TRUE, TRUE),
                 corner = c(FALSE, FALSE, TRUE))
  for (kind in names(cases)) {
    v <- pair(cases[[kind]][[1]])
    counts <- vapply(c(6L, 18L, 26L), function(k) max(label_3d(v, k)), integer(1))
    expect_identical(counts, ifelse(joined[[kind]], 1L, 2L), info = kind)
  }
  expect_identical(dim(label_3d(array(0L, c(0, 3, 2)))), c(0L, 3L, 2L))
  expect_identical(dim(label_3d(array(1L, c(3, 0, 2)), 6L, 1L)), c(3L, 0L, 2L))
})

test_that("label_components_3d_cpp() on a matrix or one slice gives the 2-D labelling", {
  set.seed(4)
  for (d in list(c(1, 1), c(1, 17), c(17, 1), c(13, 11), c(70, 9), c(130, 5))) {
    image <- matrix(as.integer(runif(prod(d)) < 0.55), d[1], d[2])
    for (background in 0:1) {
      # In one slice the 6-connectivity is the 4- and the others the 8-connectivity.
      expect_identical(label_3d(image, 6L, background),
                       vasko:::label_components_cpp(image, 4L, background))
      for (connectivity in c(18L, 26L)) {
        two <- vasko:::label_components_cpp(image, 8L, background)
        expect_identical(label_3d(image, connectivity, background), two)
        expect_identical(label_3d(array(image, c(d, 1)), connectivity, background),
                         array(two, c(d, 1)))
      }
    }
  }
})

test_that("label_components_3d_cpp() refuses bad connectivities and shapes", {
  v <- array(1L, c(2, 2, 2))
  for (bad in list(4L, 8L, 0L, NA_integer_, 27L)) {
    expect_error(label_3d(v, bad), "Connectivity must be 6, 18 or 26.", fixed = TRUE)
  }
  for (bad in list(1:4, array(1L, 4), array(1L, c(2, 2, 2, 2)))) {
    expect_error(label_3d(bad), "The image must be a matrix or a three-dimensional array.",
                 fixed = TRUE)
  }
  expect_error(label_3d(v, "a"))
  expect_error(label_3d(v, 26L, NA_integer_) , NA)
  # Coerced values label like their coercion, and the input is left alone.
  logical_volume <- array(c(TRUE, FALSE, NA, TRUE), c(2, 3, 2))
  before <- serialize(logical_volume, NULL)
  expect_identical(label_3d(logical_volume), label_3d(array(as.integer(logical_volume), c(2, 3, 2))))
  expect_identical(serialize(logical_volume, NULL), before)
  expect_identical(label_3d(v * 1.5), label_3d(v))
})

test_that("label_components_3d_cpp() gives scipy.ndimage.label's partition", {
  python <- "/usr/bin/python3"
  skip_if_not(file.exists(python))
  probe <- suppressWarnings(system2(python, c("-c", shQuote("import scipy.ndimage")),
                                    stdout = FALSE, stderr = FALSE))
  skip_if(probe != 0, "scipy is not installed")
  set.seed(5)
  d <- c(23L, 17L, 11L)
  image <- array(as.integer(runif(prod(d)) < 0.4), d)
  dir <- tempfile("label3d")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  writeBin(as.vector(image), file.path(dir, "in.bin"), size = 4L)
  script <- file.path(dir, "label.py")
  writeLines(c(
    "import sys, numpy as np",
    "from scipy import ndimage",
    "d = [int(x) for x in sys.argv[2:5]]",
    "v = np.fromfile(sys.argv[1] + '/in.bin', dtype='<i4').reshape(d, order='F')",
    "for rank in (1, 2, 3):",
    "    lab, _ = ndimage.label(v, ndimage.generate_binary_structure(3, rank))",
    "    lab.astype('<i4').flatten(order='F').tofile(sys.argv[1] + '/out%d.bin' % rank)"
  ), script)
  status <- system2(python, c(script, dir, d))
  expect_identical(status, 0L)
  same_partition <- function(a, b) {
    a <- as.vector(a); b <- as.vector(b)
    identical(a == 0L, b == 0L) &&
      nrow(unique(cbind(a, b))) == length(unique(a)) && length(unique(a)) == length(unique(b))
  }
  for (rank in 1:3) {
    theirs <- readBin(file.path(dir, sprintf("out%d.bin", rank)), "integer", prod(d), size = 4L)
    ours <- label_3d(image, c(6L, 18L, 26L)[rank])
    if (rank < 3) expect_true(max(ours) > 1L)
    expect_true(same_partition(ours, theirs), info = rank)
  }
})

test_that("label_components_3d_cpp() survives hostile arguments in every position", {
  good <- list(array(c(1L, 0L, 1L), c(3, 2, 2)), 26L, 0L)
  hostile <- list(
    NULL, list(), list(1L), "26", character(0), c(6L, 18L), NA, NaN, 26.5, -Inf, TRUE,
    2^31, .Machine$integer.max, as.raw(1), 1i, factor("a"), data.frame(a = 1),
    array("1", c(2, 2, 2)), array(1i, c(2, 2, 2)), array(as.raw(1), c(2, 2, 2)),
    array(NA, c(2, 2, 2)), array(1L, c(2, 2, 2, 1)), array(1L, 3), matrix(1L, 0, 0),
    structure(1:8, dim = c(2L, 2L, 2L), class = "foo"), quote(x), sum
  )
  for (position in 1:3) {
    for (value in hostile) {
      args <- good
      args[position] <- list(value)
      before <- serialize(value, NULL)
      # R warns while coercing some of them; only the outcome matters here.
      outcome <- tryCatch(list(value = suppressWarnings(do.call(label_3d, args, quote = TRUE))),
                          error = function(e) list(error = e))
      expect_identical(serialize(value, NULL), before)
      if (is.null(outcome$error)) {
        expect_type(outcome$value, "integer")
        expect_identical(dim(outcome$value), dim(args[[1]]))
        expect_true(all(outcome$value >= 0L))
      } else {
        expect_s3_class(outcome$error, "C++Error")
      }
    }
  }
})
