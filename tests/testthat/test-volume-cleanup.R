peer_connectivity <- c("6" = 1L, "18" = 2L, "26" = 3L)

test_that("label_components() of a volume is scipy's partition, numbered in storage order", {
  skip_without_scipy()
  set.seed(31)
  volumes <- list(random_voxels(c(15, 12, 10), 0.35), blob_voxels(c(18, 14, 12), 10, 4),
                  random_voxels(c(1, 25, 9), 0.5))
  for (volume in volumes) {
    peers <- peer_volumes(volume, lapply(peer_connectivity, function(p) list("label", p)))
    for (k in c(6L, 18L, 26L)) {
      ours <- label_components(as_volume(volume), k)
      expect_true(same_partition(ours, peers[[as.character(k)]]),
                  label = paste(paste(dim(volume), collapse = "x"), k))
      # Component n + 1 starts after component n in R's order.
      firsts <- match(seq_len(max(ours)), ours)
      expect_false(is.unsorted(firsts))
    }
    expect_identical(label_components(as_volume(volume)), label_components(as_volume(volume), 26))
  }
})

test_that("fill_holes() of a volume equals scipy's binary_fill_holes, max_size a brute force", {
  skip_without_scipy()
  set.seed(37)
  volumes <- list(random_voxels(c(14, 12, 10), 0.6), blob_voxels(c(16, 14, 12), 12, 5),
                  1L - blob_voxels(c(16, 14, 12), 14, 4), random_voxels(c(11, 9, 1), 0.6))
  for (volume in volumes) {
    filled <- peer_volumes(volume, list(list("fill", 1L), list("fill", 3L)))
    # The cavities by their sizes, from scipy's labelling of the background.
    background_groups <- peer_volumes(1L - volume, list(list("label", 1L), list("label", 3L)))
    for (k in c(6L, 18L, 26L)) {
      label <- paste(paste(dim(volume), collapse = "x"), k)
      which_peer <- if (k == 6L) 2L else 1L
      expect_identical(as.vector(fill_holes(as_volume(volume), k)), as.vector(filled[[which_peer]]),
                       label = label)
      groups <- background_groups[[which_peer]]
      d <- dim(volume)
      border <- unique(c(groups[c(1, d[1]), , ], groups[, c(1, d[2]), ], groups[, , c(1, d[3])]))
      sizes <- tabulate(groups, max(groups, 1L))
      for (max_size in c(0, 1, 3, 20)) {
        fillable <- setdiff(which(sizes <= max_size), border)
        expected <- as.integer(volume == 1L | groups %in% fillable)
        expect_identical(as.vector(fill_holes(as_volume(volume), k, max_size = max_size)), expected,
                         label = paste(label, max_size))
      }
    }
  }
})

test_that("remove_small_objects() of a volume equals scikit-image's", {
  skip_without_scipy()
  set.seed(41)
  volumes <- list(random_voxels(c(15, 12, 10), 0.3), blob_voxels(c(18, 14, 12), 12, 3.5))
  cases <- expand.grid(k = c(6L, 18L, 26L), min_size = c(1, 2, 5, 40))
  for (volume in volumes) {
    peers <- peer_volumes(volume, Map(function(k, min_size) {
      list("small", min_size, peer_connectivity[[as.character(k)]])
    }, cases$k, cases$min_size))
    for (i in seq_len(nrow(cases))) {
      ours <- remove_small_objects(as_volume(volume), cases$min_size[i], cases$k[i])
      expect_identical(as.vector(ours), as.vector(peers[[i]]),
                       label = paste(paste(dim(volume), collapse = "x"), cases$k[i], cases$min_size[i]))
    }
  }
})

test_that("volume clean-up reads raw volumes as integer ones, and gives raw for raw", {
  set.seed(43)
  volume <- random_voxels(c(13, 11, 9), 0.45)
  raw <- as_volume(array(as.raw(volume), dim(volume)), c(1, 1, 2))
  integer <- as_volume(volume, c(1, 1, 2))
  for (k in c(6, 18, 26)) {
    expect_identical(label_components(raw, k), label_components(integer, k))
    expect_identical(label_components(as_volume(volume == 1L, c(1, 1, 2)), k), label_components(integer, k))
    for (f in list(function(v) fill_holes(v, k, max_size = 5), function(v) remove_small_objects(v, 4, k))) {
      from_raw <- f(raw)
      expect_type(unclass(from_raw), "raw")
      expect_identical(as.integer(from_raw), as.vector(unclass(f(integer))))
      expect_identical(attributes(from_raw), attributes(f(integer))[c("dim", "spacing", "class")])
    }
  }
  expect_identical(count_pieces(raw), count_pieces(integer))
  expect_identical(count_holes(raw), count_holes(integer))
})

test_that("volume clean-up results carry the volume's dimnames and spacing", {
  volume <- as_volume(array(1L, c(3, 4, 5), list(letters[1:3], NULL, LETTERS[1:5])), c(2, 1, 1))
  labels <- label_components(volume)
  expect_identical(attributes(labels), list(dim = c(3L, 4L, 5L), dimnames = dimnames(volume),
                                            spacing = c(2, 1, 1)))
  filled <- fill_holes(volume)
  expect_s3_class(filled, "vasko_volume")
  expect_identical(dimnames(filled), dimnames(volume))
  expect_identical(image_spacing(remove_small_objects(volume)), c(2, 1, 1))
  # Results chain into the next call as volumes.
  expect_identical(count_pieces(remove_small_objects(fill_holes(volume), 100)), 0L)
})

test_that("count_pieces() and count_holes() count a volume's pieces and cavities", {
  cube <- array(0L, c(9, 9, 9))
  cube[2:6, 2:6, 2:6] <- 1L
  cube[4, 4, 4] <- 0L        # a cavity
  cube[3, 3, 3] <- 0L        # another, touching the first only by a corner
  cube[8, 8, 8] <- 1L        # a piece touching the cube only by a corner
  cube[7, 7, 7] <- 1L
  cube[2, 2, 9] <- 1L        # a piece of its own
  volume <- as_volume(cube)
  expect_identical(count_pieces(volume), 2L)
  expect_identical(count_holes(volume), 2L)
  expect_identical(max(label_components(volume, 6)), 4L)
  # A hole that opens onto a face is no cavity.
  open <- cube
  open[2:4, 4, 4] <- 0L
  expect_identical(count_holes(as_volume(open)), 1L)
  filled <- fill_holes(volume)
  expect_identical(count_holes(filled), 0L)
  expect_identical(sum(unclass(filled)), sum(cube) + 2L)
  expect_identical(count_pieces(as_volume(array(0L, c(0, 2, 6)))), 0L)
  expect_identical(count_holes(as_volume(array(0L, c(0, 2, 6)))), 0L)
})

test_that("a volume of one slice labels as the matrix, and has no cavities", {
  set.seed(47)
  image <- matrix(as.integer(stats::runif(20 * 15) < 0.5), 20, 15)
  slice <- as_volume(image)
  expect_identical(as.vector(label_components(slice, 26)), as.vector(label_components(image, 8)))
  expect_identical(as.vector(label_components(slice, 6)), as.vector(label_components(image, 4)))
  expect_identical(as.vector(label_components(slice, 18)), as.vector(label_components(image, 8)))
  expect_identical(as.vector(remove_small_objects(slice, 5, 26)),
                   as.vector(remove_small_objects(image, 5, 8)))
  expect_identical(as.vector(remove_small_objects(slice, 5, 6)),
                   as.vector(remove_small_objects(image, 5, 4)))
  expect_identical(count_pieces(slice), count_pieces(image))
  # Every voxel of one slice lies on the volume's border.
  ring <- matrix(1L, 5, 5)
  ring[3, 3] <- 0L
  expect_identical(as.vector(fill_holes(as_volume(ring))), as.vector(ring))
  expect_identical(count_holes(as_volume(ring)), 0L)
})

test_that("volume clean-up refuses connectivities of the other kind with classed errors", {
  volume <- as_volume(array(1L, c(3, 3, 3)))
  for (f in list(label_components, fill_holes, function(x, k) remove_small_objects(x, 1, k))) {
    for (k in c(4, 8)) {
      expect_error(f(volume, k), "`connectivity` must be 6, 18 or 26. 4 and 8 are for two-dimensional images; `image` is a volume.", fixed = TRUE,
                   class = "vasko_error_choice")
    }
    expect_error(f(matrix(1L, 3, 3), 26), "`connectivity` must be 4 or 8. 6, 18 and 26 are for volumes; `image` is a matrix.",
                 fixed = TRUE, class = "vasko_error_choice")
    expect_error(f(volume, 7), "`connectivity` must be 6, 18 or 26.", fixed = TRUE,
                 class = "vasko_error_choice")
    expect_error(f(array(1L, c(2, 2, 2, 2)), 26), "4-dimensional", class = "vasko_error_image")
    expect_error(f(array(1, c(4, 4, 3)), 26), "as_volume", class = "vasko_error_image")
  }
  expect_error(fill_holes(volume, max_size = -1), "`max_size`", class = "vasko_error_number")
  expect_error(remove_small_objects(volume, NA), "`min_size`", class = "vasko_error_number")
})

test_that("the compiled volume clean-up refuses bad shapes, types and connectivities", {
  ns <- asNamespace("vasko")
  routines <- list(function(v, k = 26L) ns$fill_holes_3d_cpp(v, k, Inf, 0L),
                   function(v, k = 26L) ns$remove_small_objects_3d_cpp(v, 1, k, 0L))
  for (f in routines) {
    expect_error(f(1:8), "The image must be a matrix or a three-dimensional array.", fixed = TRUE)
    expect_error(f(array(1L, c(2, 2, 2, 2))), "three-dimensional", fixed = TRUE)
    expect_error(f(array("1", c(2, 2, 2))), "Not compatible")
    expect_error(f(array(1L, c(2, 2, 2)), 8L), "Connectivity must be 6, 18 or 26.", fixed = TRUE)
    # Doubles as their integer coercion, NA as foreground, as the other routines read them.
    v <- array(c(1, 0.5, NA, 2), c(3, 3, 3))
    expect_identical(f(v), f(array(as.integer(!is.na(v) & v >= 1 | is.na(v)), dim(v))))
    expect_identical(dim(f(array(0L, c(0, 4, 2)))), c(0L, 4L, 2L))
  }
})

# Components by brute force, independent of the runs: every member voxel
# takes the smallest index among itself and its neighbours until nothing
# changes, so a component ends up holding the index of its first voxel.
brute_components <- function(member, connectivity) {
  d <- dim(member)
  steps <- as.matrix(expand.grid(-1:1, -1:1, -1:1))
  reach <- c("6" = 1, "18" = 2, "26" = 3)[[as.character(connectivity)]]
  steps <- steps[rowSums(abs(steps)) %in% seq_len(reach), , drop = FALSE]
  index <- array(ifelse(member, seq_along(member), Inf), d)
  repeat {
    padded <- array(Inf, d + 2)
    padded[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] <- index
    smallest <- index
    for (i in seq_len(nrow(steps))) {
      o <- steps[i, ] + 2
      smallest <- pmin(smallest, padded[o[1]:(o[1] + d[1] - 1), o[2]:(o[2] + d[2] - 1),
                                        o[3]:(o[3] + d[3] - 1), drop = FALSE])
    }
    smallest[!member] <- Inf
    if (identical(smallest, index)) break
    index <- smallest
  }
  index
}

brute_cleanup <- function(volume, connectivity, size) {
  d <- dim(volume)
  fg <- array(volume != 0, d)
  objects <- brute_components(fg, connectivity)
  labels <- array(ifelse(fg, match(objects, sort(unique(objects[fg]))), 0L), d)
  sizes <- table(objects[fg])
  kept <- fg & as.vector(sizes[as.character(objects)]) >= size
  holes <- brute_components(!fg, if (connectivity == 6) 26 else 6)
  on_border <- slice.index(holes, 1) %in% c(1, d[1]) | slice.index(holes, 2) %in% c(1, d[2]) |
    slice.index(holes, 3) %in% c(1, d[3])
  open <- unique(holes[!fg & on_border])
  hole_sizes <- table(holes[!fg])
  filled <- fg | !(holes %in% open) & as.vector(hole_sizes[as.character(holes)]) <= size
  list(labels = labels, kept = as.integer(kept), filled = as.integer(filled))
}

test_that("volume clean-up equals a brute force on random volumes of every storage", {
  set.seed(53)
  rows <- c(1, 2, 3, 7, 16, 63, 64, 65, 130)
  for (i in 1:80) {
    r <- sample(rows, 1)
    d <- c(r, sample(1:max(2, 900 %/% (r * 8)), 1), sample(1:8, 1))
    # Noise as dense as a checkerboard puts more runs than a raw result
    # holds: the forest then needs a vector of its own.
    volume <- if (i %% 4 == 0) array(as.integer((slice.index(array(0, d), 1) + slice.index(array(0, d), 2) +
                                                   slice.index(array(0, d), 3)) %% 2 == 0), d)
              else random_voxels(d, stats::runif(1))
    k <- sample(c(6L, 18L, 26L), 1)
    size <- sample(c(0, 1, 2, 5, 30, Inf), 1)
    expected <- brute_cleanup(volume, k, size)
    label <- paste(paste(d, collapse = "x"), k, size)
    for (storage in c("integer", "raw", "logical")) {
      v <- switch(storage, integer = volume, raw = array(as.raw(volume), d), logical = volume == 1L)
      v <- as_volume(v)
      expect_identical(as.vector(label_components(v, k)), as.vector(expected$labels), label = label)
      expect_identical(as.integer(fill_holes(v, k, max_size = size)), as.vector(expected$filled),
                       label = paste(label, storage))
      expect_identical(as.integer(remove_small_objects(v, size, k)), as.vector(expected$kept),
                       label = paste(label, storage))
    }
  }
})

test_that("volume clean-up checks the voxels as it reads them and names what is wrong", {
  ns <- asNamespace("vasko")
  volume <- array(0L, c(6, 5, 4))
  volume[2:5, 2:4, 2:3] <- 1L
  volume[3, 3, 2] <- 0L
  filled <- fill_holes(as_volume(volume))
  kept <- remove_small_objects(as_volume(volume), 3)
  # 0/255 masks are binary; other values and NA are not, in any storage.
  for (mask in list(volume * 255L, array(as.raw(volume * 255L), dim(volume)))) {
    expect_identical(as.integer(fill_holes(as_volume(mask))), as.integer(filled))
    expect_identical(as.integer(remove_small_objects(as_volume(mask), 3)), as.integer(kept))
  }
  bad <- list(two = volume * 2L, mixed = volume + (volume > 0 & slice.index(volume, 1) == 2) * 254L,
              missing = replace(volume, 7, NA), negative = -volume,
              raw = array(as.raw(volume * 7L), dim(volume)), na_logical = replace(volume == 1L, 9, NA))
  for (name in names(bad)) {
    v <- as_volume(bad[[name]])
    expect_error(fill_holes(v), "`image`", class = "vasko_error_image", label = name)
    expect_error(remove_small_objects(v, 3), "`image`", class = "vasko_error_image", label = name)
    expect_null(ns$fill_holes_3d_cpp(v, 26L, Inf, 1L), label = name)
    expect_null(ns$remove_small_objects_3d_cpp(v, 3, 26L, 1L), label = name)
    # Unchecked, every non-zero voxel is foreground, NA included.
    member <- as.integer(is.na(bad[[name]]) | bad[[name]] != 0)
    expect_identical(as.integer(ns$fill_holes_3d_cpp(v, 26L, Inf, 0L)),
                     as.integer(fill_holes(as_volume(array(member, dim(volume))))), label = name)
  }
  # A bad value in the last slice is found too.
  late <- volume
  late[6, 5, 4] <- 3L
  expect_null(ns$remove_small_objects_3d_cpp(late, 1, 26L, 1L))
})
