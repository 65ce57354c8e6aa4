# K3M's fast path packs 64 pixels of a row into a word, solves each word's
# chain of in-scan deletions at once (one carry along runs of pixels that
# follow their west neighbour, a parallel prefix where some flip with it)
# and lets each phase test only the words due in it. These cases aim at the
# word edges, at chains that run through many words, and at deletions that
# must wake words earlier and later in the scan.

k3m_on_background_literal <- function(image, max_iter) {
  padded <- matrix(0L, nrow(image) + 2L, ncol(image) + 2L)
  inside <- list(seq_len(nrow(image)) + 1L, seq_len(ncol(image)) + 1L)
  padded[inside[[1]], inside[[2]]] <- image
  vasko:::thinning_path_cpp(padded, "k3m", max_iter, "literal")[inside[[1]], inside[[2]],
                                                                 drop = FALSE]
}

# The images where the fast path, with either border, differs from the
# literal path after 1, 2, 3 and all iterations.
k3m_rows_mismatches <- function(images) {
  labels <- names(images)
  bad <- character(0)
  for (limit in c(1L, 2L, 3L, .Machine$integer.max)) {
    for (k in seq_along(images)) {
      img <- images[[k]]
      keep <- identical(vasko:::thinning_path_cpp(img, "k3m", limit, "fast"),
                        vasko:::thinning_path_cpp(img, "k3m", limit, "literal"))
      background <- identical(vasko:::thinning_path_cpp(img, "k3m", limit, "background"),
                              k3m_on_background_literal(img, limit))
      if (!keep) bad <- c(bad, paste(labels[k], limit, "keep"))
      if (!background) bad <- c(bad, paste(labels[k], limit, "background"))
    }
  }
  bad
}

test_that("k3m's row words match the literal scan on sides at word edges", {
  set.seed(31)
  sides <- c(1, 2, 3, 63, 64, 65, 127, 129)
  images <- list()
  for (nr in sides) for (nc in sides) {
    density <- sample(c(0.3, 0.6, 0.9), 1)
    images[[paste("noise", nr, nc)]] <- matrix(rbinom(nr * nc, 1, density), nr, nc)
    # A shape only in the last two rows, and one only in the last two columns.
    last_rows <- matrix(0L, nr, nc)
    last_rows[max(1, nr - 1):nr, ] <- 1L
    images[[paste("last rows", nr, nc)]] <- last_rows
    images[[paste("last columns", nr, nc)]] <- t(last_rows)
  }
  images <- lapply(images, function(img) { storage.mode(img) <- "integer"; img })
  expect_identical(k3m_rows_mismatches(images), character(0))
})

test_that("k3m's row words carry deletions through long runs and across words", {
  set.seed(32)
  images <- list()
  # Bars and frames several words wide whose left ends sit at every offset
  # round a word edge: the top edge is deleted as one chain, pixel after
  # pixel, from word to word.
  for (offset in c(0:3, 60:68, 124:130)) {
    bar <- matrix(0L, 12, 260)
    bar[3:9, (offset + 1):min(260, offset + 200)] <- 1L
    images[[paste("bar", offset)]] <- bar
    frame <- bar
    frame[5:7, (offset + 4):min(259, offset + 196)] <- 0L
    images[[paste("frame", offset)]] <- frame
  }
  # Diamonds and rectangles with holes: their edges run down and across word
  # edges at every slope, so a deletion wakes words in the row below (this
  # phase) and in the row above (the next phase).
  for (k in 1:12) {
    m <- matrix(0L, 140, 200)
    centre <- c(sample(20:120, 1), sample(30:170, 1))
    radius <- sample(8:40, 1)
    inside <- abs(row(m) - centre[1]) + abs(col(m) - centre[2]) <= radius
    m[inside] <- 1L
    m[matrix(runif(length(m)) < 0.02, nrow(m))] <- 0L
    rows <- sample(1:130, 1) + 0:sample(3:10, 1)
    cols <- sample(50:150, 1) + -sample(10:50, 1):sample(10:50, 1)
    m[pmin(rows, 140), cols] <- 1L
    images[[paste("diamond", k)]] <- m
  }
  expect_identical(k3m_rows_mismatches(images), character(0))
})

test_that("k3m's row words match the literal scan where words hold a few candidates", {
  set.seed(33)
  images <- list()
  # Words with one to five marked pixels take them one at a time or by the
  # word's formulas; thin lines, sparse noise and small specks put one to a
  # few border pixels into each word, on both sides of every word edge.
  for (k in 1:8) {
    m <- matrix(0L, sample(60:140, 1), sample(120:200, 1))
    for (line in 1:sample(2:6, 1)) {
      from <- c(sample(nrow(m), 1), sample(ncol(m), 1))
      steps <- sample(20:120, 1)
      slope <- runif(1, -3, 3)
      cols <- pmin(ncol(m), pmax(1, round(from[2] + seq_len(steps) - steps / 2)))
      rows <- pmin(nrow(m), pmax(1, round(from[1] + slope * (cols - from[2]))))
      m[cbind(rows, cols)] <- 1L
      if (k %% 2 == 0) m[cbind(pmin(nrow(m), rows + 1L), cols)] <- 1L
    }
    images[[paste("lines", k)]] <- m
    sparse <- matrix(rbinom(length(m), 1, sample(c(0.03, 0.08, 0.15), 1)), nrow(m))
    storage.mode(sparse) <- "integer"
    images[[paste("sparse", k)]] <- sparse
  }
  # Short vertical bars two and three pixels wide on columns 62 ... 67 and
  # 126 ... 131: one or two border pixels in each row word, at its ends.
  for (left in c(62:67, 126:131)) {
    for (width in 2:3) {
      bar <- matrix(0L, 30, 140)
      bar[3:27, left:min(140, left + width - 1)] <- 1L
      bar[10:20, min(140, left + width)] <- 1L
      images[[paste("bar", left, width)]] <- bar
    }
  }
  expect_identical(k3m_rows_mismatches(images), character(0))
})
