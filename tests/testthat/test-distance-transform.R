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
    expect_identical(distance_transform(img, spacing = c(0.5, 1.5)),
                     brute_force_distance(img, "euclidean", c(0.5, 1.5)))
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
  expect_error(distance_transform(images[[1]], "manhattan"), "`metric` must be one of", class = "vasko_error_choice")
})

test_that("distance_transform() matches a separable reference on images of awkward sizes", {
  set.seed(5)
  for (i in 1:60) {
    img <- foreground_of(sized_distance_image(i))
    info <- paste("case", i, paste(dim(img), collapse = " x "))
    for (metric in metrics) {
      expect_identical(distance_transform(img, metric), separable_distance(img, metric),
                       info = paste(info, metric))
    }
    spacing <- list(c(1, 1.5), c(0.25, 3), c(2, 2))[[i %% 3 + 1]]
    expect_identical(distance_transform(img, spacing = spacing),
                     separable_distance(img, "euclidean", spacing),
                     info = paste(info, "spacing", toString(spacing)))
  }
})

test_that("distance_transform() is exact on long strokes, where columns hold several runs", {
  # Long, thick strokes and bars: rows whose background lies far along the
  # row (past the short column window), columns cut into several runs of
  # foreground, runs at the top and bottom rows and columns without any
  # background. Values other than 1 sprinkled in are foreground to the
  # reference, as to foreground_of().
  set.seed(11)
  stroke_image <- function(nr, nc) {
    m <- matrix(0L, nr, nc)
    for (k in seq_len(sample(3:8, 1))) {
      width <- sample(1:9, 1)
      if (runif(1) < 0.6) {
        r0 <- sample.int(nr, 1); cols <- sort(sample.int(nc, 2))
        m[r0:min(nr, r0 + width - 1), cols[1]:cols[2]] <- 1L
      } else {
        c0 <- sample.int(nc, 1); rows <- sort(sample.int(nr, 2))
        m[rows[1]:rows[2], c0:min(nc, c0 + width - 1)] <- 1L
      }
    }
    if (runif(1) < 0.3) m[, sample.int(nc, 1)] <- 1L
    hit <- which(m == 1L & runif(length(m)) < 0.02)
    m[hit] <- sample(c(2L, -5L, NA_integer_), length(hit), replace = TRUE)
    m
  }
  for (i in 1:24) {
    img <- stroke_image(sample(c(40, 63, 65, 90), 1), sample(c(50, 64, 129), 1))
    expect_identical(distance_transform(foreground_of(img)), separable_distance(img, "euclidean"),
                     info = paste("case", i))
    squared <- separable_distance(img, "squared_euclidean")
    expect_identical(medial_axis(foreground_of(img), "ridge")$distance, sqrt(squared),
                     info = paste("ridge case", i))
  }
})

test_that("distance_transform() with a spacing matches a brute-force distance", {
  set.seed(6)
  spacings <- list(c(1, 1), c(2, 1), c(1, 0.5), c(1.5, 0.75), c(3, 0.25), 0.5)
  for (i in 1:60) {
    img <- foreground_of(distance_test_image(i))
    s <- spacings[[i %% length(spacings) + 1]]
    expect_identical(distance_transform(img, spacing = s),
                     brute_force_distance(img, "euclidean", rep_len(s, 2)),
                     info = paste("case", i, toString(s), paste(dim(img), collapse = " x ")))
  }
  # Sizes that are not multiples of two in binary stay within rounding.
  img <- foreground_of(distance_test_image(7))
  expect_equal(distance_transform(img, spacing = c(0.7, 1.3)),
               brute_force_distance(img, "euclidean", c(0.7, 1.3)), tolerance = 1e-14)
})

test_that("distance_transform() keeps rows and columns apart with a spacing", {
  set.seed(7)
  for (i in 1:20) {
    img <- random_image(sample(2:20, 1), sample(2:20, 1), "noise")
    expect_identical(distance_transform(t(img), spacing = c(0.5, 3)),
                     t(distance_transform(img, spacing = c(3, 0.5))), info = paste("case", i))
  }
  # One background pixel in a corner: the far corner is sqrt((2 * 3)^2 + (0.5 * 4)^2).
  corner <- matrix(1L, 4, 5)
  corner[1, 1] <- 0L
  d <- distance_transform(corner, spacing = c(2, 0.5))
  expect_identical(d[4, 5], sqrt(6^2 + 2^2))
  expect_identical(d[1, ], 0.5 * (0:4))
  expect_identical(d[, 1], 2 * (0:3))
  # Spacing 1, however written, is today's integer transform.
  img <- random_image(30, 40, "blobs")
  for (metric in metrics) {
    expect_identical(distance_transform(img, metric, spacing = c(1, 1)), distance_transform(img, metric))
  }
  expect_identical(distance_transform(img, spacing = 1L), vasko:::distance_transform_cpp(img, 0L))
})

test_that("distance_transform() refuses a bad spacing, and a spacing for counting metrics", {
  img <- matrix(c(0L, 1L, 1L, 1L), 2, 2)
  for (bad in list(0, -1, c(1, NA), c(1, Inf), c(1, 2, 3), numeric(0), "1", TRUE, NULL)) {
    expect_error(distance_transform(img, spacing = bad), "`spacing` must be",
                 class = "vasko_error_spacing", info = deparse(bad))
  }
  err <- expect_error(distance_transform(img, "cityblock", spacing = c(1, 2)),
                      class = "vasko_error_spacing")
  expect_match(conditionMessage(err), "cityblock")
  expect_s3_class(err, "vasko_error")
  expect_error(distance_transform(img, "chessboard", spacing = 2), class = "vasko_error_spacing")
  # The registered routine checks the spacing itself.
  for (bad in list(c(0, 1), c(1, NaN), 1, c(1, 1, 1))) {
    expect_error(vasko:::euclidean_distance_cpp(img, bad),
                 "The spacing must be one positive finite number per dimension of the image.", fixed = TRUE)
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

test_that("distance_transform() stays exact on lines longer than 2^20 pixels", {
  skip_on_cran()
  # Past 2^20 pixels a side the envelope's products need more than 64 bits.
  n <- 2^20 + 3
  zeros <- c(5, 700001, n - 1)
  line <- rep(1L, n)
  line[zeros] <- 0L
  nearest <- pmin(abs(seq_len(n) - zeros[1]), abs(seq_len(n) - zeros[2]), abs(seq_len(n) - zeros[3]))
  for (img in list(matrix(line, 1), matrix(line, ncol = 1))) {
    expect_identical(as.vector(distance_transform(img)), nearest * 1)
    expect_identical(as.vector(distance_transform(img, "cityblock")), nearest * 1)
    expect_identical(as.vector(distance_transform(img, spacing = 0.5)), nearest * 0.5)
  }
  two_rows <- rbind(line, 1L)
  expect_identical(distance_transform(two_rows)[2, ], sqrt(nearest^2 + 1))
})

test_that("distance_transform() is exact on sides that are not whole groups of rows", {
  # Sides around multiples of 4 and 64, noise (background near everywhere),
  # sparse lines, dense shapes and runs of 16 and 17 foreground pixels from
  # the left edge, where the short column window stops applying.
  set.seed(5)
  sides <- c(1, 2, 3, 5, 63, 64, 65, 127, 129)
  shape <- function(nr, nc, kind) {
    img <- switch(kind,
      noise = matrix(rbinom(nr * nc, 1, 0.7), nr, nc),
      sparse = matrix(rbinom(nr * nc, 1, 0.03), nr, nc),
      dense = matrix(rbinom(nr * nc, 1, 0.995), nr, nc),
      runs = {
        m <- matrix(rbinom(nr * nc, 1, 0.5), nr, nc)
        m[, seq_len(min(nc, 18))] <- 0L
        odd_rows <- seq_len(nr) %% 2 == 1
        m[odd_rows, seq_len(min(nc, 16))] <- 1L
        m[!odd_rows, seq_len(min(nc, 17))] <- 1L
        m
      })
    storage.mode(img) <- "integer"
    img
  }
  kinds <- c("noise", "sparse", "dense", "runs")
  case <- 0
  for (nr in sides) {
    for (nc in c(1, 4, 17, 65)) {
      case <- case + 1
      kind <- kinds[case %% 4 + 1]
      img <- shape(nr, nc, kind)
      for (metric in metrics) {
        expect_identical(distance_transform(img, metric), separable_distance(img, metric),
                         info = paste(nr, "x", nc, kind, metric))
      }
    }
  }
})

test_that("distance_transform() reads every non-zero value as foreground on long columns", {
  set.seed(6)
  img <- random_image(129, 67, "noise", odd_values = c(2L, -5L, NA_integer_), odd_share = 0.3)
  binary <- +(is.na(img) | img != 0L)
  for (code in 0:2) {
    expect_identical(vasko:::distance_transform_cpp(img, code),
                     separable_distance(binary, metrics[[code + 1]]), info = code)
  }
})

test_that("distance_transform() gives the far corner when the only background is in a corner", {
  for (dims in list(c(129, 65), c(64, 127), c(1, 129), c(130, 1))) {
    img <- matrix(1L, dims[1], dims[2])
    img[dims[1], dims[2]] <- 0L
    nr <- dims[1] - 1; nc <- dims[2] - 1
    expect_identical(distance_transform(img)[1, 1], sqrt(nr^2 + nc^2))
    expect_identical(distance_transform(img, "cityblock")[1, 1], nr + nc)
    expect_identical(distance_transform(img, "chessboard")[1, 1], max(nr, nc))
    img[dims[1], dims[2]] <- 1L
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(distance_transform(img, metric), matrix(Inf, dims[1], dims[2]), info = metric)
    }
  }
})

test_that("distance_transform() stays exact where the counting metrics change their integer width", {
  # Just inside and just outside the sizes whose distances fit 16-bit
  # lanes (2 nrow + ncol + 10 < 32767), with the farthest distance close
  # to the limit, and columns without background between the others.
  shapes <- list(c(8, 32740), c(8, 32741), c(16375, 2), c(16379, 2))
  for (dims in shapes) {
    img <- matrix(1L, dims[1], dims[2])
    img[dims[1], dims[2]] <- 0L
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(distance_transform(img, metric), brute_force_distance(img, metric),
                       info = paste(metric, toString(dims), "corner"))
    }
    img[] <- 1L
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(distance_transform(img, metric), matrix(Inf, dims[1], dims[2]),
                       info = paste(metric, toString(dims), "no background"))
    }
    img[c(3, length(img) %/% 2, length(img) - 5)] <- 0L
    for (metric in c("cityblock", "chessboard")) {
      expect_identical(distance_transform(img, metric), brute_force_distance(img, metric),
                       info = paste(metric, toString(dims), "three"))
    }
  }
})

test_that("distance_transform() takes a 0/255 mask as its 0/1 image and refuses other values", {
  set.seed(8)
  img <- random_image(37, 29, "blobs")
  for (mask in list(img * 255L, img * 255)) {
    for (metric in metrics) {
      expect_identical(distance_transform(mask, metric), distance_transform(img, metric),
                       info = paste(typeof(mask), metric))
    }
    expect_identical(distance_transform(mask, spacing = c(1, 2)),
                     distance_transform(img, spacing = c(1, 2)))
  }
  for (bad in list(replace(img, 5, NA), replace(img, 5, 2L), img * 0.5 + 0.25)) {
    expect_error(distance_transform(bad, "cityblock"), class = "vasko_error_image")
  }
  expect_error(distance_transform(as.vector(img)), class = "vasko_error_image")
})
