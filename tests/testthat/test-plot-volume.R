# The colours drawn at the centres of every voxel of each panel, read back
# from a PNG: a list of matrices, one per panel, in the panel's own
# orientation (as `places`, the panel rectangles the plot returns, say).
panel_colours <- function(draw, shapes, width = 600, height = 600) {
  skip_if_not_installed("png")
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = width, height = height)
  graphics::par(mar = c(0, 0, 0, 0))
  places <- draw()
  at <- lapply(seq_along(shapes), function(k) {
    box <- places[k, ]
    size <- shapes[[k]]
    x <- box[["left"]] + (seq_len(size[[2]]) - 0.5) * (box[["right"]] - box[["left"]]) / size[[2]]
    y <- box[["top"]] + (seq_len(size[[1]]) - 0.5) * (box[["bottom"]] - box[["top"]]) / size[[1]]
    expand.grid(row = round(graphics::grconvertY(y, "user", "device")),
                col = round(graphics::grconvertX(x, "user", "device")))
  })
  grDevices::dev.off()
  pixels <- png::readPNG(file)
  out <- Map(function(where, size) {
    where <- as.matrix(where)
    matrix(grDevices::rgb(pixels[cbind(where, 1)], pixels[cbind(where, 2)], pixels[cbind(where, 3)]),
           size[[1]], size[[2]])
  }, at, shapes)
  list(colours = out, places = places)
}

# The maximum along `margin`'s complement, NA skipped, NA for a line of NA only.
max_reference <- function(x, margin) {
  apply(x, margin, function(v) if (all(is.na(v))) NA_real_ else max(as.double(v), na.rm = TRUE))
}

random_volume <- function(size, type) {
  n <- prod(size)
  values <- switch(type,
    raw = as.raw(sample(0:255, n, TRUE)),
    logical = sample(c(TRUE, FALSE, NA), n, TRUE, prob = c(0.3, 0.65, 0.05)),
    integer = sample(c(-3:40, NA), n, TRUE),
    double = ifelse(runif(n) < 0.05, NA, ifelse(runif(n) < 0.02, Inf, rnorm(n, 5, 3))))
  array(values, size)
}

test_that("volume_projections_cpp() gives the maximum along each axis for every value type", {
  set.seed(29)
  shapes <- list(c(7, 5, 4), c(1, 6, 3), c(4, 1, 5), c(3, 4, 1), c(9, 8, 6))
  for (type in c("raw", "logical", "integer", "double")) {
    for (size in shapes) {
      x <- random_volume(size, type)
      got <- vasko:::volume_projections_cpp(x)
      reference <- if (is.raw(x)) array(as.integer(x), dim(x)) else x
      expect_identical(got$slices, max_reference(reference, c(1, 2)) + 0 * matrix(0, size[1], size[2]))
      expect_identical(got$cols, matrix(max_reference(reference, c(1, 3)), size[1], size[3]))
      expect_identical(got$rows, matrix(max_reference(reference, c(2, 3)), size[2], size[3]))
      finite <- as.double(reference)[is.finite(as.double(reference))]
      expect_identical(got$top, if (length(finite)) max(finite) else -Inf)
      expect_identical(got$negative, as.double(sum(as.double(reference) < 0, na.rm = TRUE)))
      seen <- as.double(reference)[!is.na(reference)]
      expect_identical(got$missing, as.double(sum(is.na(reference))))
      expect_identical(c(got$zero_one, got$zero_255), c(all(seen %in% 0:1), all(seen %in% c(0, 255))))
    }
  }
  # No slice at all: every line projects to NA, and nothing is read.
  empty <- vasko:::volume_projections_cpp(array(0L, c(3, 2, 0)))
  expect_identical(empty$slices, matrix(NA_real_, 3, 2))
  expect_identical(dim(empty$rows), c(2L, 0L))
  expect_identical(empty$top, -Inf)
})

test_that("block_slice_cpp() gives the block maxima of one slice, read in place", {
  set.seed(30)
  block_reference <- function(m, factor) {
    rows <- (seq_len(nrow(m)) - 1) %/% factor
    cols <- (seq_len(ncol(m)) - 1) %/% factor
    out <- matrix(NA_real_, max(rows) + 1, max(cols) + 1)
    for (i in seq_len(nrow(out))) for (j in seq_len(ncol(out))) {
      block <- as.double(m[rows == i - 1, cols == j - 1])
      if (!all(is.na(block))) out[i, j] <- max(block, na.rm = TRUE)
    }
    out
  }
  for (type in c("raw", "logical", "integer", "double")) {
    x <- random_volume(c(11, 7, 4), type)
    for (factor in c(1L, 2L, 3L, 12L)) {
      for (k in c(1L, 4L)) {
        plane <- x[, , k]
        if (is.raw(plane)) plane <- matrix(as.integer(plane), nrow(plane))
        expect_identical(vasko:::block_slice_cpp(x, k, factor), block_reference(plane, factor))
      }
    }
  }
  expect_error(vasko:::block_slice_cpp(x, 5L, 1L), "one of the volume's slices")
})

test_that("the volume picture routines take any R value in any position without a crash", {
  volume <- array(c(0L, 1L, 1L), c(2, 3, 4))
  hostile <- list(NULL, list(1), "a", array("a", c(2, 3, 4)), 1:6, array(0L, c(2, 3, 1)),
                  factor(c("a", "b")), data.frame(a = 1:2), array(0i, c(2, 3, 2)), NA, -1L, 0L,
                  .Machine$integer.max, 1e300, c(1L, 2L), array(0L, c(0, 0, 0)), matrix(1, 3, 2),
                  array(list(1), c(2, 2, 2)), array(1:16, rep(2, 4)), quote(x), function() 1)
  calls <- list(volume_projections = list(volume), block_slice = list(volume, 2L, 2L))
  for (name in names(calls)) {
    routine <- get(paste0(name, "_cpp"), envir = asNamespace("vasko"))
    defaults <- calls[[name]]
    expect_no_error(do.call(routine, defaults, quote = TRUE))
    for (position in seq_along(defaults)) for (k in seq_along(hostile)) {
      args <- defaults
      args[position] <- list(hostile[[k]])
      outcome <- tryCatch(suppressWarnings(do.call(routine, args, quote = TRUE)),
                          error = function(e) e)
      if (inherits(outcome, "error")) expect_s3_class(outcome, "C++Error")
    }
  }
})

test_that("plot_binary() draws the three projections in place, scaled by the spacing", {
  image <- array(0L, c(4, 5, 3))
  image[1, 2, 1] <- 1L
  image[3, 5, 3] <- 1L
  image[4, 1, 2] <- 1L
  skeleton <- array(0L, dim(image))
  skeleton[3, 5, 3] <- 1L
  volume <- as_volume(image, spacing = c(2, 1, 3))
  colours <- c("#FFFFFF", "#0000FF", "#FF0000")
  shapes <- list(c(4, 5), c(4, 3), c(3, 5))
  shown <- panel_colours(function() plot_binary(volume, skeleton, col = colours), shapes)
  level <- function(a, b) colours[pmax(a, 2 * b) + 1]
  expected <- list(
    level(apply(image, c(1, 2), max), apply(skeleton, c(1, 2), max)),
    level(apply(image, c(1, 3), max), apply(skeleton, c(1, 3), max)),
    level(t(apply(image, c(2, 3), max)), t(apply(skeleton, c(2, 3), max))))
  for (k in 1:3) expect_identical(shown$colours[[k]], matrix(expected[[k]], shapes[[k]][1], shapes[[k]][2]))
  # Panels in units: XY 5 x 8 at the origin, YZ 9 wide beside it, XZ 9 high below.
  places <- shown$places
  expect_identical(unname(places[1, ]), c(0, 0, 5, 8))
  expect_equal(unname(places[2, "right"] - places[2, "left"]), 9)
  expect_identical(unname(places[2, c("top", "bottom")]), c(0, 8))
  expect_identical(unname(places[3, c("left", "right")]), c(0, 5))
  expect_equal(unname(places[3, "bottom"] - places[3, "top"]), 9)
  expect_gt(places[3, "top"], 8)
})

test_that("plot_binary() and plot_distance() draw the slices asked for", {
  image <- array(0L, c(3, 4, 6))
  image[2, 3, 2] <- 1L
  image[1, 1, 5] <- 1L
  colours <- c("#FFFFFF", "#0000FF", "#FF0000")
  shown <- panel_colours(function() {
    plot_binary(array(as.raw(image), dim(image)), col = colours, slices = c(5, 2))
  }, list(c(3, 4), c(3, 4)))
  expect_identical(shown$colours[[1]], matrix(colours[image[, , 5] + 1], 3, 4))
  expect_identical(shown$colours[[2]], matrix(colours[image[, , 2] + 1], 3, 4))
  expect_identical(rownames(shown$places), c("slice 5", "slice 2"))
  # Distances share one scale over the whole volume: the top is 4, in slice 6.
  distance <- array(0, c(2, 2, 6))
  distance[1, 1, 1] <- 1
  distance[2, 2, 6] <- 4
  distance[1, 2, 1] <- Inf
  scale <- c("#000000", "#555555", "#AAAAAA", "#FFFFFF")
  shown <- panel_colours(function() {
    plot_distance(distance, col = scale, inf_col = "#FF0000", view = "slices", slices = 1)
  }, list(c(2, 2)))
  expect_identical(shown$colours[[1]], matrix(c("#555555", "#000000", "#FF0000", "#000000"), 2, 2))
  # Default: nine slices spread from the first to the last.
  pdf(NULL)
  on.exit(grDevices::dev.off())
  places <- plot_binary(array(TRUE, c(2, 2, 30)), view = "slices")
  expect_identical(rownames(places), sprintf("slice %d", c(1, 5, 8, 12, 16, 19, 23, 26, 30)))
})

test_that("plot_distance() draws a medial-axis-like result of a volume with its skeleton", {
  distance <- array(c(0, 1, 2, 3), c(2, 2, 5))
  skeleton <- array(0L, dim(distance))
  skeleton[2, 2, 3] <- 1L
  scale <- c("#000000", "#555555", "#AAAAAA", "#FFFFFF")
  shown <- panel_colours(function() {
    plot_distance(list(distance = distance, skeleton = skeleton), col = scale,
                  skeleton_col = "#00FF00", unit = "um")
  }, list(c(2, 2)))
  expect_identical(shown$colours[[1]], matrix(c("#000000", "#555555", "#AAAAAA", "#00FF00"), 2, 2))
})

test_that("volume pictures draw degenerate volumes", {
  calls <- list(
    quote(plot_binary(as_volume(array(0L, c(3, 4, 0))))),
    quote(plot_binary(as_volume(array(0L, c(3, 4, 0))), view = "slices")),
    quote(plot_binary(array(TRUE, c(1, 1, 1)), main = "one voxel", frame = FALSE)),
    quote(plot_binary(array(0L, c(0, 4, 6)), view = "slices")),
    quote(plot_distance(array(NA_real_, c(2, 2, 5)))),
    quote(plot_distance(array(Inf, c(2, 2, 5)), view = "slices")),
    quote(plot_distance(array(0, c(3, 3, 5)), legend = FALSE)),
    quote(plot_distance(as_volume(array(0:1, c(3, 3, 2)), spacing = c(1, 1, 50)))),
    quote(plot_distance(structure(array(2, c(3, 3, 2)), spacing = c(1, 1, 2)), unit = "mm")),
    quote(plot_distance(matrix(1:4, 2), unit = "mm"))
  )
  with_png_device(for (call in calls) expect_silent(eval(call)))
})

test_that("volume pictures name the argument that is wrong", {
  volume <- array(0L, c(3, 3, 5))
  cases <- list(
    list(quote(plot_binary(volume, view = "side")), "`view` must be \"projections\" or \"slices\"."),
    list(quote(plot_binary(volume, view = "slices", slices = 6)), "`slices` must be slice numbers"),
    list(quote(plot_binary(volume, view = "slices", slices = 1.5)), "`slices` must be slice numbers"),
    list(quote(plot_binary(volume, view = "projections", slices = 2)), "`slices` is for `view = \"slices\"`"),
    list(quote(plot_binary(volume, array(0L, c(3, 3, 4)))), "`skeleton` must have the same dimensions"),
    list(quote(plot_binary(volume, volume + 2L)), "`skeleton` must be a binary volume"),
    list(quote(plot_binary(volume + 0.5)), "`image` must be a binary image (0/1 or logical)"),
    list(quote(plot_binary(array(0, c(3, 3, 3)))), "mark it as one with `as_volume(image)`"),
    list(quote(sketch(array(NA, c(3, 3, 5)))), "`image` has 45 NA voxels"),
    list(quote(plot_distance(volume - 1L)), "45 of its values are negative"),
    list(quote(plot_distance(array("a", c(3, 3, 5)))), "`image` must be a distance map"),
    list(quote(plot_distance(array(0.5, c(3, 3, 3)))), "mark it with `as_volume(image)`"),
    list(quote(plot_distance(volume, unit = 1)), "`unit` must be one string")
  )
  pdf(NULL)
  on.exit(grDevices::dev.off())
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "vasko_error")
  }
})

test_that("volume pictures read a large volume without a temporary of its size", {
  skip_if_not(capabilities("profmem"))
  # 4 MB of raw voxels and 5 MB of distances; a copy of either as any type
  # is at least 4 MB, the projections and blocks at most 0.3 MB.
  image <- as_volume(array(as.raw(c(0, 1, 1)), c(160, 160, 160)))
  distance <- array(as.double(1:4), c(64, 64, 160))
  # Setting an attribute of a volume held elsewhere gives a wrapper of it,
  # which a writable pointer would copy.
  wrapped <- structure(image, note = "wrapped")
  wrapped_distance <- structure(distance, spacing = c(1, 1, 2))
  largest_allocation <- function(code) {
    file <- tempfile()
    on.exit(unlink(file))
    utils::Rprofmem(file, threshold = 1e6)
    tryCatch(force(code), finally = utils::Rprofmem(NULL))
    lines <- readLines(file)
    sizes <- as.numeric(sub(":.*", "", lines[grepl("^[0-9]+ ?:", lines)]))
    max(c(0, sizes))
  }
  # The instrument sees a copy: an integer one is 16 MB.
  expect_gt(largest_allocation(as.integer(image)), 1.6e7)
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_lt(largest_allocation(plot_binary(image, image)), 1e6)
  expect_lt(largest_allocation(plot_binary(wrapped, wrapped)), 1e6)
  expect_lt(largest_allocation(plot_distance(wrapped_distance, skeleton = wrapped[1:64, 1:64, ])), 1e6)
  expect_lt(largest_allocation(plot_binary(image, view = "slices")), 1e6)
  expect_lt(largest_allocation(utils::capture.output(sketch(image))), 1e6)
  expect_lt(largest_allocation(plot_distance(distance)), 1e6)
  expect_lt(largest_allocation(plot_distance(distance, view = "slices")), 1e6)
})

test_that("sketch() prints the projection along the slices of a volume", {
  image <- array(0L, c(3, 6, 4))
  image[1, 1:3, 1] <- 1L
  image[3, 4:6, 4] <- 1L
  skeleton <- array(0L, dim(image))
  skeleton[3, 5, 4] <- 1L
  printed <- utils::capture.output(lines <- sketch(as_volume(image), skeleton))
  expect_identical(lines, c("###...", "......", "...#o#"))
  expect_identical(printed[[1]], "(3 x 6 x 4 volume, maximum along the slices)")
  # A volume of one slice is sketched as the matrix is.
  set.seed(31)
  plane <- matrix(rbinom(12 * 30, 1, 0.4), 12)
  line <- matrix(rbinom(12 * 30, 1, 0.1), 12) * plane
  drawn <- function(...) {
    utils::capture.output(lines <- sketch(...))
    lines
  }
  for (width in c(80, 7)) {
    expect_identical(drawn(as_volume(plane), as_volume(line), width = width),
                     drawn(plane, line, width = width))
  }
  printed <- utils::capture.output(lines <- sketch(image == 1L, width = 3))
  expect_identical(lines, c("##.", ".##"))
  expect_match(printed[[1]], "one character per 2 x 2 block", fixed = TRUE)
})
