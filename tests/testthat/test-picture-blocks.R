# Pictures of images larger than the device are reduced by blocks in
# compiled code; here the reductions against a block-by-block reference.

# fun() of the pixels of each factor x factor block; the last blocks of a
# side may be smaller.
by_blocks <- function(m, factor, fun, empty = integer(0)) {
  starts <- function(n) seq(1, n, by = factor)
  rows <- if (nrow(m) == 0) integer(0) else starts(nrow(m))
  cols <- if (ncol(m) == 0) integer(0) else starts(ncol(m))
  out <- matrix(list(), length(rows), length(cols))
  for (i in seq_along(rows)) for (j in seq_along(cols)) {
    out[[i, j]] <- fun(m[rows[[i]]:min(nrow(m), rows[[i]] + factor - 1),
                         cols[[j]]:min(ncol(m), cols[[j]] + factor - 1), drop = FALSE],
                       list(rows = rows[[i]]:min(nrow(m), rows[[i]] + factor - 1),
                            cols = cols[[j]]:min(ncol(m), cols[[j]] + factor - 1)))
  }
  matrix(if (length(out) == 0) empty else unlist(out), length(rows), length(cols))
}

random_factor_case <- function() {
  size <- sample(c(0:3, 7:12, 31:33), 2, replace = TRUE)
  list(size = size, factor = sample(c(1:4, 7, 50), 1))
}

test_that("block_levels_cpp() shows each block's highest level, for every value type", {
  set.seed(271)
  for (trial in 1:80) {
    case <- random_factor_case()
    n <- case$size[[1]]; m <- case$size[[2]]
    image <- matrix(rbinom(n * m, 1, runif(1, 0, 0.6)), n, m)
    skeleton <- image * matrix(rbinom(n * m, 1, 0.1), n, m)
    level <- 1L + image + skeleton
    expected <- by_blocks(level, case$factor, function(x, at) as.integer(max(x)))
    as_type <- switch(sample(4, 1), function(x) x, function(x) x == 1,
                      function(x) x * 255, function(x) x + 0)
    shown <- vasko:::block_levels_cpp(as_type(image), as_type(skeleton), case$factor)
    expect_identical(shown, expected, info = sprintf("trial %d", trial))
    expect_identical(vasko:::block_levels_cpp(image, NULL, case$factor),
                     pmin(expected, 2L), info = sprintf("trial %d", trial))
  }
  expect_error(vasko:::block_levels_cpp(diag(2), diag(3), 1L), "dimensions")
  expect_error(vasko:::block_levels_cpp(diag(2), NULL, 0L), "positive")
})

test_that("block_distance_cpp() keeps each block's largest distance, NA only for all-NA blocks", {
  set.seed(272)
  for (trial in 1:80) {
    case <- random_factor_case()
    n <- case$size[[1]]; m <- case$size[[2]]
    distance <- matrix(sample(c(0, 0.5, 1, 2.25, 7, Inf, NA, NaN), n * m, replace = TRUE,
                              prob = c(4, 2, 2, 2, 1, 0.3, 0.5, 0.5)), n, m)
    if (trial %% 4 == 0) distance[] <- suppressWarnings(as.integer(distance))
    reduced <- vasko:::block_distance_cpp(distance, case$factor)
    expected <- by_blocks(distance, case$factor, function(x, at) {
      if (all(is.na(x))) NA_real_ else max(x, na.rm = TRUE)
    }, empty = double(0))
    info <- sprintf("trial %d", trial)
    expect_identical(is.na(reduced$distance), is.na(expected), info = info)
    expect_identical(reduced$distance[!is.na(expected)], as.double(expected[!is.na(expected)]),
                     info = info)
    finite <- distance[is.finite(distance)]
    expect_identical(reduced$top, if (length(finite) > 0) max(as.double(finite)) else -Inf,
                     info = info)
  }
})

test_that("block_skeleton_cpp() shows a junction, then an isolated point, the last branch, the image", {
  set.seed(273)
  for (trial in 1:40) {
    size <- sample(c(3:9, 20:26), 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("blobs", "bars"), 1))
    skeleton <- thin(image)
    skeleton[sample(length(skeleton), 2)] <- 1L
    graph <- skeleton_graph(skeleton)
    classes <- skeleton_classify(skeleton)
    paths <- graph$paths
    factor <- sample(c(1:3, 5), 1)
    # Each pixel's branch as drawing the paths in order would leave it.
    branch_at <- matrix(0L, nrow(skeleton), ncol(skeleton))
    branch_at[cbind(paths$row, paths$col)] <- as.integer(paths$branch)
    last_step <- matrix(0L, nrow(skeleton), ncol(skeleton))
    last_step[cbind(paths$row, paths$col)] <- seq_len(nrow(paths))
    expected <- by_blocks(classes, factor, function(x, at) {
      steps <- last_step[at$rows, at$cols]
      if (any(x == 3L)) -3L else if (any(x == 4L)) -2L else if (any(steps > 0)) {
        branch_at[at$rows, at$cols][which.max(steps)]
      } else if (any(image[at$rows, at$cols] != 0)) -1L else 0L
    })
    codes <- vasko:::block_skeleton_cpp(image, classes, paths$row, paths$col,
                                        as.integer(paths$branch), factor)
    expect_identical(codes, expected, info = sprintf("trial %d", trial))
  }
})

# The colours drawn on a small PNG device, as a device-sized array of
# "#RRGGBB".
device_colours <- function(draw, width = 300, height = 240) {
  skip_if_not_installed("png")
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = width, height = height)
  graphics::par(mar = c(0, 0, 0, 0))
  draw()
  grDevices::dev.off()
  on.exit(unlink(file))
  pixels <- png::readPNG(file)
  matrix(grDevices::rgb(pixels[, , 1], pixels[, , 2], pixels[, , 3]), height, width)
}

test_that("pictures of an image far larger than the device keep one-pixel lines", {
  # 1500 x 2000 pixels on a 300 x 240 device: about 7 pixels per device pixel.
  image <- matrix(0L, 1500, 2000)
  image[101:1400, 101:1900] <- 1L
  skeleton <- matrix(0L, 1500, 2000)
  skeleton[750, 200:1800] <- 1L
  skeleton[200:1300, 1000] <- 1L
  line_rows_and_cols <- function(shown, colour) {
    at <- which(shown == colour, arr.ind = TRUE)
    c(rows = length(unique(at[, 1])), cols = length(unique(at[, 2])))
  }
  shown <- device_colours(function() {
    plot_binary(image, skeleton, col = c("#FFFFFF", "#C0C0C0", "#FF0000"), frame = FALSE)
  })
  # Both lines, whole: the vertical one over about 1100 / 7 device rows.
  expect_gt(line_rows_and_cols(shown, "#FF0000")[["rows"]], 140)
  expect_gt(line_rows_and_cols(shown, "#FF0000")[["cols"]], 200)
  expect_true(any(shown == "#C0C0C0"))

  distance <- distance_transform(image)
  shown <- device_colours(function() {
    plot_distance(distance, skeleton = skeleton, skeleton_col = "#FF0000", legend = FALSE,
                  frame = FALSE)
  })
  expect_gt(line_rows_and_cols(shown, "#FF0000")[["cols"]], 200)

  shown <- device_colours(function() {
    plot_skeleton(skeleton, image, col = c("end-end" = "#00FF00", "end-junction" = "#0000FF",
                                           "junction-junction" = "#00FF00", cycle = "#00FF00"), junction_col = "#FF0000",
                  marks = FALSE, legend = FALSE, frame = FALSE)
  })
  expect_gt(line_rows_and_cols(shown, "#0000FF")[["cols"]], 200)
  expect_gt(line_rows_and_cols(shown, "#0000FF")[["rows"]], 140)
  expect_true(any(shown == "#FF0000"))

  # A strip of 1 x 2 000 000 pixels, every fifth on: drawn as one line of blocks.
  strip <- matrix(rep_len(c(1L, 0L, 0L, 0L, 0L), 2e6), 1)
  expect_silent(device_colours(function() plot_binary(strip, col = c("#FFFFFF", "#000000", "#FF0000"))))
})

test_that("the block and thinness routines take any R value in any position without a crash", {
  image <- matrix(c(0L, 1L, 1L, 0L, 1L, 0L), 2)
  classes <- matrix(c(0L, 1L, 3L, 0L, 4L, 0L), 2)
  hostile <- list(NULL, list(1), "a", matrix("a", 2, 3), 1:6, array(0L, c(2, 3, 1)),
                  factor(c("a", "b")), data.frame(a = 1:2), matrix(0i, 2, 3), NA, -1L, 0L,
                  .Machine$integer.max, 1e300, c(1L, 2L), matrix(0L, 0, 0), matrix(1, 3, 2),
                  matrix(NA, 2, 3), quote(x), function() 1)
  calls <- list(
    block_levels = list(image, image, 1L),
    block_distance = list(image * 0.5, 2L),
    block_skeleton = list(image, classes, 1:2, c(2L, 3L), 1:2, 2L),
    skeleton_thinness = list(image)
  )
  for (name in names(calls)) {
    routine <- get(paste0(name, "_cpp"), envir = asNamespace("vasko"))
    defaults <- calls[[name]]
    expect_no_error(do.call(routine, defaults, quote = TRUE))
    for (position in seq_along(defaults)) for (k in seq_along(hostile)) {
      args <- defaults
      args[position] <- list(hostile[[k]])
      # Rcpp's coercion of 1e300 to an integer warns; the routine then refuses NA.
      outcome <- tryCatch(suppressWarnings(do.call(routine, args, quote = TRUE)),
                          error = function(e) e)
      if (inherits(outcome, "error")) {
        expect_s3_class(outcome, "C++Error")
      }
    }
  }
})
