test_that("distance_transform() of a volume equals scipy's transforms voxel for voxel", {
  skip_without_scipy()
  set.seed(29)
  volumes <- list(random_voxels(c(17, 13, 11), 0.85), blob_voxels(c(20, 16, 12), 6, 6),
                  random_voxels(c(1, 30, 9), 0.7))
  spacings <- list(c(1, 1, 1), c(4, 1, 1), c(0.5, 2.5, 1.25))
  metrics <- c(cityblock = "taxicab", chessboard = "chessboard")
  for (volume in volumes) {
    label <- paste(dim(volume), collapse = "x")
    peers <- peer_volumes(volume, c(lapply(spacings, function(s) c(list("edt"), as.list(s))),
                                    lapply(metrics, function(m) list("cdt", m))))
    for (i in seq_along(spacings)) {
      spacing <- spacings[[i]]
      ours <- distance_transform(as_volume(volume, spacing))
      expect_identical(unclass(ours), volume_result(peers[[i]], volume, spacing),
                       label = paste(label, paste(spacing, collapse = ",")))
      # An explicit spacing replaces the volume's own.
      expect_identical(distance_transform(as_volume(volume, 7), spacing = spacing), ours)
    }
    for (metric in names(metrics)) {
      expect_identical(as.vector(distance_transform(as_volume(volume), metric)),
                       as.vector(peers[[length(spacings) + match(metric, names(metrics))]]),
                       label = paste(label, metric))
    }
  }
})

test_that("distance_transform() of a volume matches a brute force and keeps its attributes", {
  volume <- array(1L, c(4, 5, 3), dimnames = list(letters[1:4], NULL, c("a", "b", "c")))
  volume[2, 4, 1] <- 0L
  volume[4, 1, 3] <- 0L
  spacing <- c(0.5, 2, 3)
  zeros <- which(volume == 0L, arr.ind = TRUE)
  every <- which(volume >= 0L, arr.ind = TRUE)
  brute <- function(step) {
    vapply(seq_len(nrow(every)), function(i) {
      min(step(abs(sweep(zeros, 2, every[i, ]))))
    }, 0)
  }
  metrics <- list(
    euclidean = function(d) sqrt(colSums((t(d) * spacing)^2)),
    cityblock = function(d) rowSums(d),
    chessboard = function(d) apply(d, 1, max))
  for (metric in names(metrics)) {
    s <- if (metric == "euclidean") spacing else 1
    d <- distance_transform(as_volume(volume, s), metric)
    expect_equal(as.vector(d), brute(metrics[[metric]]), tolerance = 1e-15, label = metric)
    expect_identical(attributes(d), list(dim = dim(volume), dimnames = dimnames(volume),
                                         spacing = rep_len(s, 3)))
  }
  expect_identical(as.vector(distance_transform(array(1L, c(2, 2, 5)))), rep(Inf, 20))
  expect_identical(dim(distance_transform(array(0L, c(0, 3, 5)))), c(0L, 3L, 5L))
})

test_that("distance_transform() reads raw, logical, integer and double volumes alike", {
  set.seed(3)
  volume <- random_voxels(c(9, 8, 7), 0.8)
  for (metric in distance_metrics()) {
    expected <- distance_transform(as_volume(volume, if (metric == "euclidean") c(1, 2, 3) else 1), metric)
    for (same in list(as.raw(volume), volume == 1L, as.double(volume), as.raw(255L * volume))) {
      expect_identical(distance_transform(as_volume(array(same, dim(volume)), attr(expected, "spacing")),
                                          metric),
                       expected, label = paste(metric, typeof(same)))
    }
  }
})

test_that("distance_transform() of a volume of one slice is the matrix's", {
  set.seed(5)
  for (case in 1:6) {
    image <- matrix(as.integer(stats::runif(12 * 9) < 0.75), 12, 9)
    for (metric in distance_metrics()) {
      spacing <- if (metric == "euclidean") c(1.5, 0.7) else c(1, 1)
      flat <- distance_transform(image, metric, spacing = spacing)
      deep <- distance_transform(as_volume(image, c(spacing, 9)), metric,
                                 spacing = if (metric == "euclidean") c(spacing, 9) else 1)
      expect_identical(as.vector(deep), as.vector(flat), label = paste(case, metric))
    }
  }
})

test_that("distance_transform() refuses bad volumes and spacings with classed errors", {
  volume <- as_volume(array(1L, c(3, 3, 3)))
  for (spacing in list(c(1, 1), c(1, 1, 1, 1), c(1, 0, 1), "1")) {
    expect_error(distance_transform(volume, spacing = spacing), "`spacing`", class = "vasko_error_spacing")
  }
  expect_error(distance_transform(matrix(1L, 3, 3), spacing = c(1, 1, 1)), "`spacing`",
               class = "vasko_error_spacing")
  expect_error(distance_transform(volume, "cityblock", spacing = c(1, 2, 1)), "`spacing` must be 1",
               class = "vasko_error_spacing")
  expect_error(distance_transform(array(1L, c(2, 2, 2, 2))), "4-dimensional", class = "vasko_error_image")
  # An unmarked numeric array of three planes is a colour image, not a volume.
  expect_error(distance_transform(array(1, c(4, 4, 3))), "as_volume", class = "vasko_error_image")
  expect_error(distance_transform(as_volume(array(c(0, 0.5, 1), c(3, 3, 3)))), "binary",
               class = "vasko_error_image")
})
