# K3M's row-word engine queues a word for the first phase whose list holds
# the code of one of its marked pixels, and re-queues the words round each
# deletion; words with up to three candidates take them one pixel at a time.
# Filled blobs of every size put marked pixels of every neighbour count
# (phases 1 to 5) into the same words, and keep the engine busy through many
# iterations, as real images do.

k3m_blob_image <- function(nr, nc, blobs, holes) {
  m <- matrix(0L, nr, nc)
  for (k in seq_len(blobs)) {
    centre <- c(runif(1, 1, nr), runif(1, 1, nc))
    axes <- runif(2, 1.5, 14)
    angle <- runif(1, 0, pi)
    dr <- row(m) - centre[1]
    dc <- col(m) - centre[2]
    u <- (dr * cos(angle) + dc * sin(angle)) / axes[1]
    v <- (-dr * sin(angle) + dc * cos(angle)) / axes[2]
    m[u^2 + v^2 <= 1] <- 1L
  }
  m[matrix(runif(nr * nc) < holes, nr)] <- 0L
  m
}

test_that("thin(method = 'k3m') of blobs: the row words give the literal scan's result", {
  set.seed(41)
  images <- list()
  for (k in 1:24) {
    nr <- sample(c(20:70, 127:130), 1)
    nc <- sample(c(60:200, 255:258), 1)
    images[[k]] <- k3m_blob_image(nr, nc, blobs = sample(3:25, 1),
                                  holes = sample(c(0, 0, 0.01, 0.05), 1))
  }
  padded_literal <- function(img, limit) {
    padded <- matrix(0L, nrow(img) + 2L, ncol(img) + 2L)
    inside <- list(seq_len(nrow(img)) + 1L, seq_len(ncol(img)) + 1L)
    padded[inside[[1]], inside[[2]]] <- img
    vasko:::thinning_path_cpp(padded, "k3m", limit, "literal")[inside[[1]], inside[[2]],
                                                               drop = FALSE]
  }
  bad <- character(0)
  for (limit in c(1L, 2L, 3L, 5L, .Machine$integer.max)) {
    for (k in seq_along(images)) {
      img <- images[[k]]
      if (!identical(vasko:::thinning_path_cpp(img, "k3m", limit, "fast"),
                     vasko:::thinning_path_cpp(img, "k3m", limit, "literal"))) {
        bad <- c(bad, paste(k, limit, "keep"))
      }
      if (!identical(vasko:::thinning_path_cpp(img, "k3m", limit, "background"),
                     padded_literal(img, limit))) {
        bad <- c(bad, paste(k, limit, "background"))
      }
    }
  }
  expect_identical(bad, character(0))
  # The blobs really thin over several iterations: the fixture is not trivial.
  img <- images[[1]]
  expect_false(identical(vasko:::thinning_path_cpp(img, "k3m", 1L, "literal"),
                         vasko:::thinning_path_cpp(img, "k3m", .Machine$integer.max, "literal")))
})
