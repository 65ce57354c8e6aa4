metrics <- c("euclidean", "cityblock", "chessboard")

test_that("distance_transform() matches a brute-force distance on random images", {
  set.seed(3)
  for (i in 1:96) {
    img <- distance_test_image(i)
    for (metric in metrics) {
      expect_identical(distance_transform(foreground_of(img), metric), brute_force_distance(img, metric),
                       info = paste("case", i, metric, paste(dim(img), collapse = " x ")))
    }
  }
})

test_that("distance_transform() stays exact over long distances", {
  set.seed(4)
  wide <- matrix(1L, 120, 300)
  wide[sample(length(wide), 40)] <- 0L
  corner <- matrix(1L, 90, 70)
  corner[90, 1] <- 0L
  for (img in list(wide, corner)) {
    for (metric in metrics) {
      expect_identical(distance_transform(foreground_of(img), metric), brute_force_distance(img, metric),
                       info = metric)
    }
  }
})

test_that("distance_transform() gives the hand-worked distances", {
  centre <- image_rows(c(1, 1, 1), c(1, 0, 1), c(1, 1, 1))
  expect_identical(distance_transform(centre, "euclidean"),
                   matrix(c(sqrt(2), 1, sqrt(2), 1, 0, 1, sqrt(2), 1, sqrt(2)), 3, 3))
  expect_identical(distance_transform(centre, "cityblock"),
                   matrix(c(2, 1, 2, 1, 0, 1, 2, 1, 2), 3, 3))
  expect_identical(distance_transform(centre, "chessboard"),
                   matrix(c(1, 1, 1, 1, 0, 1, 1, 1, 1), 3, 3))

  # Nothing beyond the border is background: a frame is measured inwards
  # only, and a lone background corner reaches the opposite corner.
  frame <- matrix(1L, 5, 6)
  frame[2:4, 2:5] <- 0L
  corner <- matrix(1L, 4, 6)
  corner[1, 1] <- 0L
  row <- image_rows(c(1, 1, 0, 1, 1))
  expected <- list(
    euclidean = list(sqrt(2), 1, sqrt(34), c(2, 1, 0, 1, 2)),
    cityblock = list(2, 1, 8, c(2, 1, 0, 1, 2)),
    chessboard = list(1, 1, 5, c(2, 1, 0, 1, 2))
  )
  for (metric in metrics) {
    d <- distance_transform(frame, metric)
    expect_identical(d[c(1, 5), c(1, 6)], matrix(expected[[metric]][[1]], 2, 2), info = metric)
    expect_identical(c(d[1, 2:5], d[5, 2:5], d[2:4, 1], d[2:4, 6]), rep(1, 14), info = metric)
    expect_identical(distance_transform(corner, metric)[4, 6], expected[[metric]][[3]], info = metric)
    expect_identical(distance_transform(row, metric), matrix(expected[[metric]][[4]], 1, 5),
                     info = metric)
    expect_identical(distance_transform(t(row), metric), matrix(expected[[metric]][[4]], 5, 1),
                     info = metric)
  }
})

test_that("distance_transform() returns a plain double matrix and leaves the image alone", {
  img <- matrix(c(1L, 0L, 1L, 0L, 1L, 1L), 2, 3, dimnames = list(NULL, letters[1:3]))
  before <- serialize(img, NULL)
  for (metric in metrics) {
    d <- distance_transform(img, metric)
    expect_identical(attributes(d), list(dim = c(2L, 3L), dimnames = dimnames(img)), info = metric)
    expect_type(d, "double")
  }
  # The compiled routine itself returns a bare matrix.
  expect_identical(attributes(vasko:::distance_transform_cpp(img, 0L)), list(dim = c(2L, 3L)))
  expect_identical(serialize(img, NULL), before)
  # Logical and double images are coerced as R does.
  expect_identical(distance_transform(img != 0), distance_transform(img))
  expect_identical(distance_transform(img * 1.0, "chessboard"), distance_transform(img, "chessboard"))
  # +Inf, not a large sentinel.
  expect_identical(distance_transform(matrix(1L, 1, 1)), matrix(Inf, 1, 1))
})

test_that("distance_transform_cpp() rejects unknown metric codes before looking at the image", {
  images <- list(matrix(1L, 3, 3), matrix(integer(0), 0, 4))
  for (code in c(3L, -1L, 100L)) {
    for (img in images) {
      err <- expect_error(vasko:::distance_transform_cpp(img, code),
                          "Unknown metric code passed to distance_transform_cpp.", fixed = TRUE)
      expect_identical(class(err), c("Rcpp::exception", "C++Error", "error", "condition"))
    }
  }
  err <- expect_error(vasko:::distance_transform_cpp(1:9, 3L), "Not a matrix.", fixed = TRUE)
  expect_identical(class(err)[1], "Rcpp::not_a_matrix")
  expect_error(distance_transform(images[[1]], "manhattan"), "should be one of")
})

test_that("squared_euclidean_dt() takes the minimum over finite samples only", {
  # Compiled together with the source, so the file's own one-line transform
  # is reachable too.
  code <- '
    #include "distance/distance_transform.cpp"
    // [[Rcpp::export]]
    Rcpp::NumericMatrix sedt(Rcpp::NumericMatrix f) {
      return vasko::squared_euclidean_dt(f);
    }
    // [[Rcpp::export]]
    Rcpp::List dt_1d_reusing_buffers(Rcpp::List lines) {
      std::vector<double> d;
      Envelope envelope;
      Rcpp::List out(lines.size());
      for (R_xlen_t i = 0; i < lines.size(); ++i) {
        squared_dt_1d(Rcpp::as<std::vector<double>>(lines[i]), d, envelope);
        out[i] = Rcpp::wrap(d);
      }
      return out;
    }
  '
  env <- source_cpp_against_sources(code, needs = file.path("distance", "distance_transform.cpp"))

  set.seed(31)
  samples <- function(n) {
    sample(c(-20:20, 0.5, -2.5, Inf, -Inf, NaN), n, replace = TRUE,
           prob = c(rep(1, 41), 2, 2, 20, 8, 8))
  }
  for (i in 1:40) {
    nr <- sample(0:6, 1); nc <- sample(1:7, 1)
    f <- matrix(samples(nr * nc), nr, nc)
    before <- f
    expect_identical(env$sedt(f), brute_force_squared_dt(f), info = paste("case", i))
    expect_identical(f, before)
  }
  expect_identical(env$sedt(matrix(c(NaN, -Inf, Inf, NaN), 2, 2)), matrix(Inf, 2, 2))
  corner <- matrix(Inf, 4, 6)
  corner[1, 1] <- 0
  expect_identical(env$sedt(corner), outer(0:3, 0:5, function(r, c) r^2 + c^2))

  # Lines of changing length through the same buffers, long then short, and
  # samples so large that an intersection overflows to -Inf.
  huge <- .Machine$double.xmax
  lines <- c(list(c(huge, -huge, NaN, 3, -Inf, Inf), numeric(0)),
             lapply(sample(0:12, 30, replace = TRUE), samples))
  results <- env$dt_1d_reusing_buffers(lines)
  for (i in seq_along(lines)) {
    expect_identical(results[[i]], as.vector(brute_force_squared_dt(matrix(lines[[i]], 1))),
                     info = paste("line", i))
  }
})

test_that("distance_transform() and medial_axis() keep the image's dimnames", {
  img <- matrix(c(1L, 1L, 0L, 1L), 2, 2, dimnames = list(c("a", "b"), c("x", "y")))
  for (metric in c("euclidean", "cityblock", "chessboard")) {
    expect_identical(dimnames(distance_transform(img, metric)), dimnames(img))
  }
  axis <- medial_axis(img)
  expect_named(axis, c("skeleton", "distance"))
  expect_identical(lapply(axis, dimnames), list(skeleton = dimnames(img), distance = dimnames(img)))
  expect_null(dimnames(distance_transform(unname(img))))
})
