# Properties that hold on any image, checked on random ones for every
# thinning method and for the distance maps. The shape, attribute,
# interior-only and fixed-point properties of thinning are in the shared
# table of test-thinning-methods.R.

# K3M ends with a trimming phase after its iterations, so a run of m
# iterations followed by n is not a run of m + n.
iteration_additive <- setdiff(thinning_methods(), "k3m")

thinning_routine <- function(method) {
  get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
}

invariant_image <- function(i) {
  odd <- if (i %% 4 == 0) c(2L, -1L, NA_integer_) else integer(0)
  img <- random_image(sample(3:18, 1), sample(3:18, 1), sample(c("noise", "blobs", "bars"), 1),
                      odd_values = odd)
  if (i %% 3 == 0) {
    dimnames(img) <- list(paste0("r", seq_len(nrow(img))), NULL)
    attr(img, "origin") <- c(x = 10, y = 20)
  }
  img
}

test_that("thinning routines with max_iter m then n give the same as m + n", {
  set.seed(83)
  for (i in 1:40) {
    img <- invariant_image(i)
    m <- sample(1:3, 1)
    n <- sample(1:3, 1)
    for (method in iteration_additive) {
      routine <- thinning_routine(method)
      expect_identical(routine(routine(img, m), n), routine(img, m + n),
                       label = sprintf("%s image %d, %d then %d", method, i, m, n))
    }
  }
})

distance_image <- function(i) {
  img <- random_image(sample(1:16, 1), sample(1:16, 1), sample(c("noise", "blobs", "bars"), 1),
                      odd_values = if (i %% 4 == 0) c(2L, -5L, NA_integer_) else integer(0))
  if (i %% 10 == 0) img[] <- 1L
  img
}

distance_maps <- function(img) {
  list(
    euclidean = vasko:::distance_transform_cpp(img, 0L),
    cityblock = vasko:::distance_transform_cpp(img, 1L),
    chessboard = vasko:::distance_transform_cpp(img, 2L),
    medial_axis = vasko:::medial_axis_cpp(img)
  )
}

test_that("distance maps and the medial axis follow flips and transposition of the image", {
  set.seed(84)
  flip_rows <- function(m) m[rev(seq_len(nrow(m))), , drop = FALSE]
  flip_cols <- function(m) m[, rev(seq_len(ncol(m))), drop = FALSE]
  moves <- list(rows = flip_rows, cols = flip_cols, transpose = t)
  for (i in 1:40) {
    img <- distance_image(i)
    maps <- distance_maps(img)
    for (move_name in names(moves)) {
      move <- moves[[move_name]]
      moved <- distance_maps(move(img))
      label <- paste("image", i, move_name)
      for (metric in c("euclidean", "cityblock", "chessboard")) {
        expect_identical(moved[[metric]], move(maps[[metric]]), label = paste(label, metric))
      }
      expect_identical(moved$medial_axis$skeleton, move(maps$medial_axis$skeleton), label = label)
      expect_identical(moved$medial_axis$distance, move(maps$medial_axis$distance), label = label)
    }
    # An image equal to its transpose has a symmetric map.
    if (nrow(img) == ncol(img)) {
      symmetric <- img
      symmetric[upper.tri(symmetric)] <- t(img)[upper.tri(img)]
      sym_maps <- distance_maps(symmetric)
      for (metric in c("euclidean", "cityblock", "chessboard")) {
        expect_identical(sym_maps[[metric]], t(sym_maps[[metric]]), label = paste("image", i, metric))
      }
    }
  }
})

test_that("distance maps order as chessboard <= euclidean <= city-block", {
  set.seed(85)
  for (i in 1:60) {
    img <- distance_image(i)
    maps <- distance_maps(img)
    label <- paste("image", i)
    expect_true(all(maps$chessboard <= maps$euclidean), label = label)
    expect_true(all(maps$euclidean <= maps$cityblock), label = label)
    expect_true(all((maps$euclidean == 0) == (!is.na(img) & img == 0L)), label = label)
    expect_identical(maps$medial_axis$distance, maps$euclidean, label = label)
  }
})
