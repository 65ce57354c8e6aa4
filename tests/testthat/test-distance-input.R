# The distance transform that checks its input in its own first pass:
# distance_map_cpp(zero_one_only = TRUE) against the unchecked routines, its
# status "not_binary" on every value a binary image does not hold, and
# distance_transform()'s results and errors on both of its paths.

# The compiled routines' code of a metric.
metric_code <- function(metric) match(metric, c("euclidean", "cityblock", "chessboard")) - 1L

# The map, or NULL when the door says the image is not binary.
if_binary <- function(image, metric, spacing = c(1, 1)) {
  mapped <- vasko:::distance_map_cpp(image, metric, spacing, TRUE)
  stopifnot(identical(names(mapped), c("status", "result")),
            mapped$status %in% c("ok", "not_binary"),
            is.null(mapped$result) == (mapped$status == "not_binary"))
  mapped$result
}

# What the unchecked routines give for the same image and settings.
unchecked_distance <- function(image, metric, spacing = c(1, 1)) {
  if (!all(spacing == 1)) return(vasko:::euclidean_distance_cpp(image, spacing))
  vasko:::distance_transform_cpp(image, metric_code(metric))
}

# Every metric, and the Euclidean one with pixels that are not square.
distance_settings <- list(
  list(metric = "euclidean", spacing = c(1, 1)),
  list(metric = "cityblock", spacing = c(1, 1)),
  list(metric = "chessboard", spacing = c(1, 1)),
  list(metric = "euclidean", spacing = c(0.5, 1.5))
)

# Row counts around the vector widths of the passes (4 and 8 rows a group),
# with column counts that start and end the column loops.
odd_sizes <- rbind(
  expand.grid(nrow = c(1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33), ncol = c(1, 2, 3, 11)),
  data.frame(nrow = c(1, 1, 40), ncol = c(2, 37, 1))
)

test_that("the checked transform equals the unchecked one on binary images of odd sizes", {
  set.seed(41)
  # One expectation for hundreds of calls; a failure lists every call.
  differing <- character(0)
  for (i in seq_len(nrow(odd_sizes))) {
    nr <- odd_sizes$nrow[i]; nc <- odd_sizes$ncol[i]
    # Mostly noise, now and then without background or without foreground.
    share <- sample(c(runif(1, 0.3, 0.95), 0, 1), 1, prob = c(8, 1, 1))
    img <- matrix(rbinom(nr * nc, 1, share), nr, nc)
    storage.mode(img) <- "integer"
    for (image in list(img, img * 255L, img == 1L)) {
      for (s in distance_settings) {
        if (!identical(if_binary(image, s$metric, s$spacing),
                       unchecked_distance(image, s$metric, s$spacing))) {
          differing <- c(differing, sprintf("%d x %d %s %s %s", nr, nc, typeof(image),
                                            s$metric, toString(s$spacing)))
        }
      }
    }
  }
  expect_identical(differing, character(0))
})

test_that("the checked transform equals the unchecked one where the passes take 32-bit lanes", {
  # 16403 rows pass the range of 16-bit distances; 3 rows are left over
  # from whole groups of 4 and of 8.
  set.seed(42)
  img <- matrix(rbinom(16403 * 3, 1, 0.995), 16403, 3)
  storage.mode(img) <- "integer"
  for (image in list(img, img * 255L)) {
    for (s in distance_settings) {
      expect_identical(if_binary(image, s$metric, s$spacing),
                       unchecked_distance(image, s$metric, s$spacing), info = s$metric)
    }
  }
  for (metric in c("cityblock", "chessboard", "euclidean")) {
    expect_null(if_binary(replace(img, length(img), NA), metric), info = metric)
    expect_null(if_binary(replace(img, 16403, 2L), metric), info = metric)
  }
})

test_that("the checked transform gives NULL for any value a binary image does not hold", {
  # Positions: the first pixel, one in the middle, the last one, and the
  # last row of the first column, which the vector loops leave to scalar
  # code when the rows do not fill a group.
  positions <- function(img) unique(c(1, length(img) %/% 2 + 1, length(img), nrow(img)))
  bad_values <- list(NA_integer_, 2L, -1L, 3L, 256L, 511L, .Machine$integer.max,
                     -.Machine$integer.max)
  set.seed(43)
  answered <- character(0)
  expect_null_answer <- function(image, s, ...) {
    if (!is.null(if_binary(image, s$metric, s$spacing))) {
      answered <<- c(answered, paste(..., s$metric, toString(s$spacing)))
    }
  }
  for (dims in list(c(1, 1), c(1, 9), c(9, 1), c(13, 5), c(16, 3), c(17, 2), c(4, 4))) {
    img <- matrix(rbinom(prod(dims), 1, 0.6), dims[1], dims[2])
    storage.mode(img) <- "integer"
    for (at in positions(img)) {
      for (s in distance_settings) {
        for (base in list(img, img * 255L)) {
          for (value in bad_values) {
            expect_null_answer(replace(base, at, value), s, toString(dims), at, value)
          }
        }
        if (length(img) == 1) next
        # 1 and 255 together, and near misses of 255: 254 has all of its
        # bits but one, and 1 and 254 together have them all.
        ones <- replace(img, if (at == 1) length(img) else 1, 1L)
        mixes <- list(replace(ones * 255L, at, 1L), replace(ones, at, 255L),
                      replace(ones * 255L, at, 254L), replace(ones, at, 254L),
                      replace(ones == 1L, at, NA))
        for (mixed in mixes) {
          expect_null_answer(mixed, s, toString(dims), at, typeof(mixed), max(mixed))
        }
      }
    }
  }
  expect_identical(answered, character(0))
})

test_that("the checked transform leaves doubles and other values to the checking path", {
  img <- matrix(c(0L, 1L, 1L, 1L), 2)
  for (value in list(img * 1, img * 255, as.vector(img), array(img, c(2, 2, 1)), NULL, "a",
                     list(img), matrix(as.raw(img), 2), matrix(as.complex(img), 2))) {
    expect_null(if_binary(value, "euclidean"), info = class(value)[1])
  }
  # Empty matrices hold no value that could fail.
  for (empty in list(matrix(integer(0), 0, 3), matrix(logical(0), 4, 0))) {
    for (s in distance_settings) {
      expect_identical(if_binary(empty, s$metric, s$spacing),
                       unchecked_distance(empty, s$metric, s$spacing))
    }
  }
})

test_that("the checked transform refuses unknown metrics and spacings before reading the image", {
  img <- matrix(c(0L, 1L, 1L, 1L), 2)
  check <- function(image, metric, spacing) vasko:::distance_map_cpp(image, metric, spacing, TRUE)
  for (metric in c("", "Euclidean", "manhattan")) {
    expect_error(check(img, metric, c(1, 1)),
                 "^Unknown metric passed to distance_map_cpp\\.$")
  }
  for (spacing in list(1, c(0, 1), c(1, NA), c(Inf, 1), c(1, 1, 1))) {
    expect_error(check("not an image", "euclidean", spacing),
                 "^The spacing must be one positive finite number per dimension of the image\\.$")
  }
  for (metric in c("cityblock", "chessboard")) {
    expect_error(check(img, metric, c(1, 2)),
                 "^The city-block and chessboard metrics take only unit spacing\\.$")
  }
  before <- serialize(img, NULL)
  check(img, "cityblock", c(1, 1))
  expect_identical(serialize(img, NULL), before)
})

test_that("distance_transform() gives the results of the checking path on binary images", {
  set.seed(44)
  img <- random_image(23, 17, "blobs")
  dimnames(img) <- list(letters[1:23], NULL)
  for (image in list(img, img * 255L, img == 1L, img * 1, img * 255)) {
    for (s in distance_settings) {
      expected <- unchecked_distance(vasko:::check_image(image), s$metric, s$spacing)
      dimnames(expected) <- dimnames(img)
      expect_identical(distance_transform(image, s$metric, s$spacing), expected,
                       info = paste(typeof(image), s$metric))
    }
  }
  expect_identical(distance_transform(matrix(integer(0), 0, 2), "chessboard"), matrix(0, 0, 2))
  expect_identical(distance_transform(matrix(TRUE, 2, 2)), matrix(Inf, 2, 2))
})

test_that("distance_transform() gives the checking path's errors for images that are not binary", {
  img <- matrix(c(0L, 1L, 1L, 1L, 0L, 1L), 2)
  values_message <- function(lowest, highest) sprintf(paste(
    "`image` must be a binary image (0/1 or logical), but its values run from %s to %s.",
    "Binarise it first, e.g. `as_binary(image)` (foreground above 0.5),",
    "`as_binary(image, threshold = \"otsu\")` or `as_binary(image, invert = TRUE)` for dark shapes;",
    "see ?binary_images."), lowest, highest)
  na_message <- function(count) sprintf(paste(
    "`image` has %s; a binary image has none.",
    "Decide what they are, e.g. `image[is.na(image)] <- 0`."), count)
  cases <- list(
    list(replace(img, 2, NA), na_message("1 NA pixel")),
    list(replace(img, c(2, 6), NA), na_message("2 NA pixels")),
    list(replace(img == 1L, 6, NA), na_message("1 NA pixel")),
    list(replace(img, 6, 2L), values_message(0, 2)),
    list(replace(img, 1, -1L), values_message(-1, 1)),
    list(replace(img * 255L, 2, 1L), values_message(0, 255)),
    list(img * 0.5, values_message(0, 0.5)),
    list(structure(img, class = "odd"), paste(
      "`image` must be a binary image, not a matrix of class \"odd\".",
      "Binarise it first with `as_binary(image)`; see ?binary_images."))
  )
  for (case in cases) {
    # Bad settings too: the image is checked first.
    for (args in list(list("euclidean", 1), list("cityblock", 1), list("chessboard", 2),
                      list("euclidean", -1))) {
      error <- tryCatch(distance_transform(case[[1]], args[[1]], args[[2]]), error = identity)
      expect_s3_class(error, "vasko_error_image")
      expect_identical(conditionMessage(error), case[[2]])
    }
  }
  expect_error(distance_transform(img, "cityblock", 2), class = "vasko_error_spacing",
               "must be 1 for the cityblock metric")
  expect_error(distance_transform(img, spacing = c(1, 0)), class = "vasko_error_spacing",
               "must be one positive number or two")
})
