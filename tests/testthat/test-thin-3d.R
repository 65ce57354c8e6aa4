# Lee–Kashyap–Chu thinning of volumes: thin() against skeletons saved from
# scikit-image (fixtures/thin-3d.py), the literal path against the fast one,
# and topology measured independently of the algorithm's own tables.

lkc_path <- function(image, path, border = "background", max_iter = .Machine$integer.max) {
  vasko:::volume_thinning_path_cpp(image, "lee_kashyap_chu", as.integer(max_iter), path, border)
}

# A fixture's input and reference skeleton as integer arrays.
read_thin_3d_fixture <- function(name) {
  lines <- readLines(test_path("fixtures", sprintf("thin-3d-%s.txt", name)))
  field <- function(key) {
    line <- grep(paste0("^", key, " "), lines, value = TRUE)
    as.integer(strsplit(sub(paste0("^", key, " "), "", line), " ")[[1]])
  }
  dims <- field("dim")
  decode <- function(runs) {
    values <- rep_len(c(0L, 1L), length(runs))
    array(rep(values, runs), dims)
  }
  list(input = decode(field("input")), skeleton = decode(field("skeleton")))
}

components_26 <- function(x) vasko:::label_components_3d_cpp(x, 26L, 0L)

# Per 26-connected object of `input`: TRUE when `ours` equals `reference`
# there, or when the reference deleted the object and ours kept a voxel of it.
objects_agree <- function(input, ours, reference) {
  labels <- components_26(input)
  vapply(seq_len(max(labels)), function(k) {
    inside <- labels == k
    if (sum(reference[inside]) == 0) sum(ours[inside]) >= 1 else identical(ours[inside], reference[inside])
  }, logical(1))
}

# The Euler characteristic of the union of the closed unit cubes of the
# foreground: vertices - edges + faces - cubes, each cell counted once when
# a foreground cube holds it.
euler_characteristic <- function(x) {
  d <- dim(x)
  p <- array(FALSE, d + 2)
  p[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] <- x != 0
  # Along an axis where the cell is a point (a vertex, the ends of an edge
  # across it) it lies between padded voxels i and i + 1 and is covered by
  # either; along an axis where it extends, only voxel i covers it.
  cells <- function(point_along) {
    take <- function(a, b, c) p[a, b, c, drop = FALSE]
    ranges <- lapply(seq_len(3), function(k) {
      n <- d[k] + 2
      if (point_along[k]) list(1:(n - 1), 2:n) else list(1:n)
    })
    covered <- FALSE
    for (a in ranges[[1]]) for (b in ranges[[2]]) for (c in ranges[[3]]) {
      covered <- covered | take(a, b, c)
    }
    sum(covered)
  }
  vertices <- cells(c(TRUE, TRUE, TRUE))
  edges <- cells(c(FALSE, TRUE, TRUE)) + cells(c(TRUE, FALSE, TRUE)) + cells(c(TRUE, TRUE, FALSE))
  faces <- cells(c(FALSE, FALSE, TRUE)) + cells(c(FALSE, TRUE, FALSE)) + cells(c(TRUE, FALSE, FALSE))
  vertices - edges + faces - sum(x != 0)
}

# Cavities: the 6-connected pieces of background that do not reach the
# outside (the volume padded with background).
cavities <- function(x) {
  d <- dim(x)
  p <- array(0L, d + 2)
  p[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] <- x
  max(vasko:::label_components_3d_cpp(p, 6L, 1L)) - 1L
}

random_volume <- function(dims, density) {
  array(as.integer(stats::runif(prod(dims)) < density), dims)
}

# thin() of a plain array, marked as a volume whatever its number of slices.
thin_volume <- function(x, ...) {
  result <- thin(as_volume(x), ...)
  attributes(result) <- list(dim = dim(x))
  result
}

test_that("euler_characteristic() and cavities() count by hand-worked shapes", {
  box <- array(1L, c(3, 3, 3))
  hollow <- box
  hollow[2, 2, 2] <- 0L
  ring <- array(1L, c(3, 3, 1))
  ring[2, 2, 1] <- 0L
  two <- array(0L, c(3, 1, 3))
  two[1, 1, 1] <- two[3, 1, 3] <- 1L
  expect_identical(c(euler_characteristic(box), cavities(box)), c(1L, 0L))
  expect_identical(c(euler_characteristic(hollow), cavities(hollow)), c(2L, 1L))
  expect_identical(c(euler_characteristic(ring), cavities(ring)), c(0L, 0L))
  expect_identical(euler_characteristic(two), 2L)
})

test_that("thin() equals scikit-image's skeletonize_3d on every object it keeps", {
  for (name in c("fiji", "blobs", "noise", "shapes")) {
    case <- read_thin_3d_fixture(name)
    ours <- thin(case$input)
    expect_s3_class(ours, "vasko_volume")
    expect_true(all(objects_agree(case$input, unclass(ours), case$skeleton)), label = name)
  }
  # The Fiji skeleton scikit-image ships: no object lost, all 4 003 voxels.
  fiji <- read_thin_3d_fixture("fiji")
  expect_identical(sum(fiji$skeleton), 4003L)
  expect_identical(as.vector(thin(fiji$input)), as.vector(fiji$skeleton))
})

test_that("thin() keeps a voxel of the shapes scikit-image deletes", {
  # The shapes fixture holds objects that skeletonize_3d deletes whole.
  shapes <- read_thin_3d_fixture("shapes")
  labels <- components_26(shapes$input)
  lost <- vapply(seq_len(max(labels)), function(k) sum(shapes$skeleton[labels == k]) == 0, TRUE)
  expect_gt(sum(lost), 2)
  # And the same kind in every orientation: boxes, square and 8 x 4 bars,
  # even and odd cubes, each alone in its volume.
  sides <- list(c(2, 2, 2), c(4, 4, 12), c(12, 4, 4), c(8, 4, 20), c(4, 8, 20), c(20, 8, 4),
                c(8, 20, 4), c(3, 4, 9), c(6, 4, 10), c(4, 4, 4), c(6, 6, 6), c(16, 16, 16),
                c(5, 5, 5), c(2, 20, 20), c(20, 2, 20))
  for (side in sides) {
    volume <- array(0L, side + 2)
    volume[2:(side[1] + 1), 2:(side[2] + 1), 2:(side[3] + 1)] <- 1L
    for (framed in list(volume, array(1L, side))) {
      result <- thin_volume(framed)
      expect_true(sum(result) >= 1, label = paste(side, collapse = " x "))
      expect_identical(max(components_26(result)), 1L)
    }
  }
})

test_that("thin() of a matrix or of one slice is scikit-image's 2-D answer", {
  plane <- read_thin_3d_fixture("plane")
  image <- matrix(plane$input, nrow(plane$input))
  expected <- matrix(plane$skeleton, nrow(plane$input))
  ours <- thin(image, "lee_kashyap_chu")
  expect_true(is.matrix(ours))
  expect_true(all(objects_agree(plane$input, array(ours, dim(plane$input)), plane$skeleton)))
  slice <- thin(as_volume(plane$input))
  expect_s3_class(slice, "vasko_volume")
  expect_identical(as.vector(slice), as.vector(ours))
  # A volume of one row is a volume too: its first axis is one voxel deep.
  set.seed(31)
  row <- random_volume(c(1, 9, 11), 0.8)
  expect_identical(lkc_path(row, "fast"), lkc_path(row, "literal"))
})

test_that("the fast path equals the literal one on random volumes", {
  set.seed(20270102)
  for (k in 1:2000) {
    dims <- sample(1:12, 3, replace = TRUE)
    volume <- random_volume(dims, sample(c(0.15, 0.35, 0.6, 0.8, 0.95), 1))
    border <- if (k %% 5 == 0) "keep" else "background"
    max_iter <- if (k %% 7 == 0) sample(1:2, 1) else .Machine$integer.max
    expect_identical(lkc_path(volume, "fast", border, max_iter),
                     lkc_path(volume, "literal", border, max_iter),
                     label = sprintf("case %d (%s), %s", k, paste(dims, collapse = " x "), border))
  }
  # Larger ones, where rows are skipped between passes: smoothed noise gives
  # thick objects with tunnels and cavities.
  # Rows of more than one word of 64 columns: a volume of 140 slices, a
  # plane of 150 columns.
  for (dims in list(c(40, 30, 20), c(17, 45, 33), c(64, 9, 40), c(9, 11, 140), c(30, 150, 1))) {
    noise <- array(stats::runif(prod(dims)), dims)
    smooth <- noise
    for (shift in 1:2) {
      smooth <- smooth + noise[c((1 + shift):dims[1], 1:shift), , , drop = FALSE] +
        noise[, c((1 + shift):dims[2], 1:shift), , drop = FALSE]
      if (dims[3] > 2) smooth <- smooth + noise[, , c((1 + shift):dims[3], 1:shift)]
    }
    volume <- array(as.integer(smooth > stats::quantile(smooth, 0.45)), dims)
    if (dims[3] == 1) volume <- matrix(volume, dims[1])
    for (border in c("background", "keep")) {
      expect_identical(lkc_path(volume, "fast", border), lkc_path(volume, "literal", border))
    }
  }
})

test_that("thin() of a volume keeps its objects, cavities and Euler characteristic", {
  set.seed(7)
  for (k in 1:40) {
    dims <- sample(3:10, 3, replace = TRUE)
    volume <- random_volume(dims, sample(c(0.4, 0.6, 0.8), 1))
    skeleton <- thin_volume(volume)
    expect_true(all(skeleton <= volume))
    expect_identical(max(components_26(skeleton)), max(components_26(volume)))
    expect_identical(cavities(skeleton), cavities(volume))
    expect_identical(euler_characteristic(skeleton), euler_characteristic(volume))
  }
})

test_that("thin() thins objects cut by the volume's edge, or keeps the edge", {
  # Outside the volume is background: the same skeleton as the volume laid
  # in a larger one of background.
  set.seed(3)
  for (k in 1:10) {
    dims <- sample(4:9, 3, replace = TRUE)
    volume <- random_volume(dims, 0.8)
    larger <- array(0L, dims + 4)
    inner <- list(3:(dims[1] + 2), 3:(dims[2] + 2), 3:(dims[3] + 2))
    larger[inner[[1]], inner[[2]], inner[[3]]] <- volume
    expect_identical(thin_volume(volume), thin_volume(larger)[inner[[1]], inner[[2]], inner[[3]]])
  }
  # With the border kept, the outermost voxels never change, and on a
  # volume whose outermost voxels are background it is the same thinning.
  set.seed(4)
  volume <- random_volume(c(9, 10, 11), 0.75)
  kept <- unclass(thin(volume, border = "keep"))
  outer <- array(TRUE, dim(volume))
  outer[2:8, 2:9, 2:10] <- FALSE
  expect_identical(kept[outer], volume[outer])
  volume[outer] <- 0L
  expect_identical(as.vector(thin(volume, border = "keep")), as.vector(thin(volume)))
})

test_that("thin() takes volumes as vasko takes them and marks the result", {
  set.seed(5)
  volume <- random_volume(c(8, 9, 10), 0.7)
  expected <- lkc_path(volume, "literal")
  marked <- as_volume(volume * 255, spacing = c(2, 1, 0.5))
  dimnames(marked) <- list(letters[1:8], NULL, NULL)
  inputs <- list(integer = volume, logical = volume == 1, raw = array(as.raw(volume), dim(volume)),
                 double = volume * 1, marked = marked)
  for (kind in names(inputs)) {
    result <- thin(inputs[[kind]])
    expect_s3_class(result, "vasko_volume")
    expect_identical(as.integer(as.vector(result)), as.vector(expected), label = kind)
    # A raw volume stays one byte a voxel.
    expect_identical(typeof(result), if (kind == "raw") "raw" else "integer", label = kind)
  }
  result <- thin(marked)
  expect_identical(attr(result, "spacing"), c(2, 1, 0.5))
  expect_identical(dimnames(result), dimnames(marked))
  expect_identical(as.vector(thin(volume, max_iter = 0)), as.vector(volume))
  expect_identical(as.vector(thin(volume, max_iter = 1)), as.vector(lkc_path(volume, "literal", max_iter = 1)))
})

test_that("thin() refuses a 2-D method for a volume, and bad volumes, with classed errors", {
  volume <- array(1L, c(4, 4, 6))
  expect_error(thin(volume, "zhang_suen"), "lee_kashyap_chu", class = "vasko_error_choice")
  expect_error(thin(volume, "lee"), "two-dimensional", class = "vasko_error_choice")
  with_na <- volume == 1
  with_na[2] <- NA
  expect_error(thin(with_na), "NA", class = "vasko_error_image")
  expect_error(thin(volume * 3L), class = "vasko_error_image")
  # Four planes of numbers not marked as a volume are a colour image.
  expect_error(thin(array(1, c(4, 4, 3)), "lee_kashyap_chu"), class = "vasko_error_image")
  expect_error(thin(volume, max_iter = -1), class = "vasko_error")
  expect_identical(thinning_methods(dims = 3), "lee_kashyap_chu")
  expect_false("lee_kashyap_chu" %in% thinning_methods())
  expect_error(thinning_methods(dims = 4), class = "vasko_error_argument")
})

test_that("volume_thinning_path_cpp() and thin_image_cpp() refuse what they cannot thin", {
  volume <- array(1L, c(3, 4, 5))
  bad <- list(NULL, list(1), "a", 1:27, array("a", c(3, 3, 3)), array(1, c(3, 3, 3)),
              array(2L, c(3, 3, 3)), array(NA, c(3, 3, 3)), array(1L, c(2, 2, 2, 2)))
  for (image in bad) {
    expect_error(lkc_path(image, "fast"))
    expect_error(lkc_path(image, "literal"))
    expect_error(vasko:::thin_image_cpp(image, "lee_kashyap_chu", 1L, "background", FALSE))
  }
  expect_identical(vasko:::thin_image_cpp(array(2L, c(3, 3, 3)), "lee_kashyap_chu", 1L,
                                          "background", TRUE)$status, "not_binary")
  expect_error(vasko:::volume_thinning_path_cpp(volume, "lee", 1L, "fast", "background"),
               "Unknown volume thinning method")
  expect_error(lkc_path(volume, "wavefront"), "Unknown path")
  expect_error(lkc_path(volume, "fast", border = "wrap"), "Unknown border")
  expect_error(vasko:::thin_image_cpp(volume, "lee_kashyap_chu", 1L, "wrap", TRUE), "Unknown border")
})

test_that("both paths thin a raw volume into a raw volume with the integer path's voxels", {
  set.seed(41)
  for (k in 1:40) {
    size <- sample(1:12, 3, replace = TRUE)
    volume <- array(as.integer(runif(prod(size)) < runif(1, 0.2, 0.9)), size)
    bytes <- array(as.raw(volume), size)
    border <- sample(c("background", "keep"), 1)
    expected <- lkc_path(volume, "fast", border)
    for (path in c("literal", "fast")) {
      result <- lkc_path(bytes, path, border)
      expect_identical(typeof(result), "raw")
      expect_identical(dim(result), dim(volume))
      expect_identical(as.integer(result), as.vector(expected), label = paste(path, border, k))
    }
  }
})

test_that("the fast path reads and writes integer, logical and raw volumes of any extent", {
  # Extents around the eight voxels read at a time along the rows, the 16
  # columns of a block, the words of 64 slices and rows of more than 32
  # words; max_iter = 0 gives the input back, a full thinning the literal
  # path's voxels.
  set.seed(43)
  extents <- list(c(7, 17, 9), c(8, 16, 63), c(9, 33, 64), c(23, 5, 65), c(16, 40, 130),
                  c(1, 19, 71), c(70, 3, 1), c(13, 90, 1), c(64, 1, 8), c(4, 5, 2100),
                  c(3, 2100, 1))
  for (dims in extents) {
    volume <- random_volume(dims, runif(1, 0.3, 0.9))
    if (dims[3] == 1) volume <- matrix(volume, dims[1])
    inputs <- list(integer = volume, logical = volume == 1L, raw = array(as.raw(volume), dim(volume)))
    expected <- lkc_path(volume, "literal")
    for (kind in names(inputs)) {
      label <- paste(kind, paste(dims, collapse = " x "))
      same <- lkc_path(inputs[[kind]], "fast", max_iter = 0)
      expect_identical(as.integer(same), as.vector(volume), label = label)
      expect_identical(dim(same), dim(volume), label = label)
      expect_identical(as.integer(lkc_path(inputs[[kind]], "fast")), as.vector(expected), label = label)
    }
    # One value other than 0 and 1 anywhere is found.
    at <- sample(length(volume), 1)
    bad <- list(integer = replace(volume, at, 2L), logical = replace(volume == 1L, at, NA),
                raw = replace(inputs$raw, at, as.raw(2)), negative = replace(volume, at, -1L))
    for (kind in names(bad)) {
      expect_identical(vasko:::thin_image_cpp(bad[[kind]], "lee_kashyap_chu", 1L, "background", TRUE)$status,
                       "not_binary", label = paste(kind, paste(dims, collapse = " x ")))
    }
  }
})
