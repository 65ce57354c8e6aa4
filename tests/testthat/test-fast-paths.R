# The fast path of every thinning method must give exactly what its literal
# path gives, on every 0/1 image. Both run in the installed library.

# Cases where the two sides differ, so that a failure names them.
mismatched_cases <- function(images, limits, left, right) {
  same <- vapply(seq_along(images), function(i) {
    identical(left(images[[i]], limits[i]), right(images[[i]], limits[i]))
  }, logical(1))
  which(!same)
}

test_that("fast paths match the literal paths on random 0/1 images", {
  set.seed(7)
  images <- c(lapply(1:1500, function(i) random_binary_image(24)),
              lapply(1:60, function(i) random_binary_image(60)))
  limits <- sample(c(1L, 2L, 3L, .Machine$integer.max), length(images), replace = TRUE,
                   prob = c(1, 1, 1, 5))
  for (method in thinning_methods()) {
    literal <- thinning_path(method, "literal")
    routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
    expect_identical(mismatched_cases(images, limits, thinning_path(method, "fast"), literal),
                     integer(0), info = method)
    expect_identical(mismatched_cases(images, limits, routine, literal), integer(0),
                     info = paste(method, "routine"))
  }
})

test_that("fast paths match the literal paths on sizes around word and tile boundaries", {
  set.seed(10)
  sides <- c(1, 2, 3, 7, 8, 9, 63, 64, 65, 127, 129)
  shapes <- list(
    noise = function(nr, nc) matrix(rbinom(nr * nc, 1, 0.55), nr, nc),
    solid = function(nr, nc) matrix(1L, nr, nc),
    # Blocks that run through the outermost rows and columns.
    blocks = function(nr, nc) {
      m <- matrix(0L, nr, nc)
      for (i in 1:4) {
        rows <- sort(sample.int(nr, 2, replace = TRUE)); cols <- sort(sample.int(nc, 2, replace = TRUE))
        m[rows[1]:rows[2], cols[1]:cols[2]] <- 1L
      }
      m
    },
    # One- and two-pixel-wide strokes, straight and diagonal.
    strokes = function(nr, nc) {
      m <- matrix(0L, nr, nc)
      m[sample.int(nr, 1), ] <- 1L
      m[, sample.int(nc, 1)] <- 1L
      k <- seq_len(min(nr, nc))
      m[cbind(k, k)] <- 1L
      m[cbind(k, pmin(k + 1L, nc))] <- 1L
      m
    })
  images <- list()
  for (nr in sides) for (nc in sample(sides, 4)) for (shape in names(shapes)) {
    img <- shapes[[shape]](nr, nc)
    storage.mode(img) <- "integer"
    images[[paste(shape, nr, nc)]] <- img
  }
  limits <- sample(c(1L, 2L, .Machine$integer.max), length(images), replace = TRUE)
  for (method in thinning_methods()) {
    bad <- mismatched_cases(images, limits, thinning_path(method, "fast"),
                            thinning_path(method, "literal"))
    expect_identical(names(images)[bad], character(0), info = method)
  }
})

test_that("fast paths handle the worst cases and the image edges like the literal paths", {
  solid <- matrix(1L, 40, 33)
  framed <- solid; framed[c(1, 40), ] <- 0L; framed[, c(1, 33)] <- 0L
  cases <- list(solid = solid, framed = framed, tall = matrix(1L, 3, 50),
                wide = matrix(1L, 50, 3), checker = outer(1:30, 1:30, function(r, c) (r + c) %% 2L))
  for (method in thinning_methods()) {
    for (name in names(cases)) {
      img <- cases[[name]]
      storage.mode(img) <- "integer"
      for (limit in c(0L, 1L, .Machine$integer.max)) {
        expect_identical(thinning_path(method, "fast")(img, limit),
                         thinning_path(method, "literal")(img, limit),
                         info = paste(method, name, limit))
      }
    }
  }
})

test_that("images holding other values take the literal path", {
  set.seed(8)
  images <- lapply(1:300, function(i) {
    img <- random_binary_image(16)
    hit <- sample(length(img), sample(1:3, 1), replace = TRUE)
    img[hit] <- sample(c(2L, -1L, NA_integer_, .Machine$integer.max), length(hit), replace = TRUE)
    img
  })
  limits <- rep(.Machine$integer.max, length(images))
  for (method in thinning_methods()) {
    routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
    expect_identical(mismatched_cases(images, limits, routine, thinning_path(method, "literal")),
                     integer(0), info = method)
  }
})

test_that("tile formulas of the bit-parallel methods give each pass's rule on all 256 codes", {
  covered <- character(0)
  for (method in thinning_methods()) {
    tables <- vasko:::thinning_rule_tables_cpp(method)
    if (is.null(tables)) next
    covered <- c(covered, method)
    expect_identical(tables$tiles, tables$literal, info = method)
    # The literal side is the rule itself: each pass deletes something.
    expect_true(all(colSums(tables$literal) > 0), info = method)
  }
  expect_gte(length(covered), 4)
})

test_that("fast paths match the literal paths on images of many tiles, iteration by iteration", {
  skip_on_cran()
  set.seed(11)
  # Strokes and blobs that cross tile borders in every direction, on sides
  # that leave partial tiles at the far edges; the first iterations are
  # where most tiles change at once.
  stroked <- function(nr, nc) {
    m <- random_image(nr, nc, "blobs")
    for (k in 1:6) {
      from <- c(runif(1, 1, nr), runif(1, 1, nc)); to <- c(runif(1, 1, nr), runif(1, 1, nc))
      width <- sample(0:2, 1)
      t <- seq(0, 1, length.out = 2 * (nr + nc))
      r <- round(from[1] + t * (to[1] - from[1])); c <- round(from[2] + t * (to[2] - from[2]))
      for (d in 0:width) m[cbind(pmin(r + d, nr), c)] <- 1L
    }
    m
  }
  images <- lapply(1:6, function(i) stroked(sample(130:200, 1), sample(130:200, 1)))
  limits <- rep(c(1L, 2L, 3L), length.out = length(images))
  for (method in thinning_methods()) {
    literal <- thinning_path(method, "literal")
    fast <- thinning_path(method, "fast")
    expect_identical(mismatched_cases(images, limits, fast, literal), integer(0), info = method)
    expect_identical(mismatched_cases(images[1:2], rep(.Machine$integer.max, 2), fast, literal),
                     integer(0), info = paste(method, "to the end"))
  }
})

test_that("parallel methods agree with the literal paths over many iterations on wide images", {
  # Thick shapes keep many tiles changing for dozens of iterations.
  skip_on_cran()
  set.seed(27)
  images <- wide_thick_images()
  for (method in c("zhang_suen", "guo_hall", "lee", "opta")) {
    fast <- thinning_path(method, "fast")
    literal <- thinning_path(method, "literal")
    for (limit in c(3L, 4L, 5L, 8L, 9L, 16L, 17L, .Machine$integer.max)) {
      same <- vapply(images, function(img) identical(fast(img, limit), literal(img, limit)),
                     logical(1))
      expect_identical(names(images)[!same], character(0), info = paste(method, limit))
    }
  }
})

# thin()'s default border lays the image on background inside the compiled
# code; it must give exactly the literal path on the image padded with one
# row and column of 0 on each side, cropped back.

padded_literal <- function(method) {
  literal <- thinning_path(method, "literal")
  function(image, max_iter) {
    if (any(dim(image) == 0L)) return(literal(image, max_iter))
    padded <- matrix(0L, nrow(image) + 2L, ncol(image) + 2L)
    inside <- list(seq_len(nrow(image)) + 1L, seq_len(ncol(image)) + 1L)
    padded[inside[[1]], inside[[2]]] <- image
    literal(padded, max_iter)[inside[[1]], inside[[2]], drop = FALSE]
  }
}

test_that("thinning on background matches the padded literal path", {
  set.seed(21)
  sides <- c(1, 2, 3, 7, 8, 9, 63, 64, 65, 129)
  # Shapes that fill the outermost rows and columns, where the two borders
  # differ, and a shape that lives only in the last row or column.
  edge_shapes <- list()
  for (nr in sides) for (nc in sample(sides, 3)) {
    full <- matrix(1L, nr, nc)
    last_row <- matrix(0L, nr, nc); last_row[nr, ] <- 1L
    last_column <- matrix(0L, nr, nc); last_column[, nc] <- 1L
    corner <- matrix(0L, nr, nc); corner[max(1, nr - 2):nr, max(1, nc - 2):nc] <- 1L
    noise <- matrix(rbinom(nr * nc, 1, 0.6), nr, nc)
    edge_shapes[paste(c("full", "last_row", "last_column", "corner", "noise"), nr, nc)] <-
      list(full, last_row, last_column, corner, noise)
  }
  images <- c(lapply(1:600, function(i) random_binary_image(24)),
              lapply(1:20, function(i) random_binary_image(80)), edge_shapes)
  images <- lapply(images, function(img) { storage.mode(img) <- "integer"; img })
  names(images)[seq_len(620)] <- paste("random", seq_len(620))
  limits <- sample(c(1L, 2L, .Machine$integer.max), length(images), replace = TRUE,
                   prob = c(1, 1, 3))
  for (method in thinning_methods()) {
    bad <- mismatched_cases(images, limits, thinning_path(method, "background"),
                            padded_literal(method))
    expect_identical(names(images)[bad], character(0), info = method)
  }
})

test_that("thinning on background keeps other values, empty images and attributes", {
  set.seed(22)
  others <- lapply(1:100, function(i) {
    img <- random_binary_image(16)
    storage.mode(img) <- "integer"
    hit <- sample(length(img), sample(1:3, 1), replace = TRUE)
    img[hit] <- sample(c(2L, -1L, NA_integer_), length(hit), replace = TRUE)
    img
  })
  empty <- list(matrix(integer(0), 0, 0), matrix(integer(0), 0, 4), matrix(integer(0), 3, 0))
  images <- c(others, empty)
  limits <- rep(.Machine$integer.max, length(images))
  for (method in thinning_methods()) {
    expect_identical(mismatched_cases(images, limits, thinning_path(method, "background"),
                                      padded_literal(method)), integer(0), info = method)
  }
  named <- matrix(1L, 4, 5, dimnames = list(letters[1:4], LETTERS[1:5]))
  for (method in thinning_methods()) {
    expect_identical(dimnames(thinning_path(method, "background")(named, 1L)),
                     dimnames(named), info = method)
  }
})

test_that("fast paths match the literal paths across the active-tile bitmap's word borders", {
  skip_on_cran()
  set.seed(23)
  # 600 x 700 pixels are 77 x 90 tiles: the bitmap of tiles spans several
  # words of 64 tiles per tile column and several summary words of 4096
  # tiles. Strokes run across them, and one shape lives only in the last
  # rows and columns.
  stroked <- function(nr, nc) {
    m <- matrix(0L, nr, nc)
    for (k in 1:5) {
      from <- c(runif(1, 1, nr), runif(1, 1, nc)); to <- c(runif(1, 1, nr), runif(1, 1, nc))
      t <- seq(0, 1, length.out = 2 * (nr + nc))
      r <- round(from[1] + t * (to[1] - from[1])); c <- round(from[2] + t * (to[2] - from[2]))
      for (d in 0:sample(1:4, 1)) m[cbind(pmin(r + d, nr), c)] <- 1L
    }
    m
  }
  corner <- matrix(0L, 600, 700); corner[590:600, 680:700] <- 1L
  images <- list(strokes = stroked(600, 700), corner = corner)
  for (method in c("zhang_suen", "guo_hall", "lee", "opta")) {
    literal <- thinning_path(method, "literal")
    for (name in names(images)) {
      expect_identical(thinning_path(method, "fast")(images[[name]], .Machine$integer.max),
                       literal(images[[name]], .Machine$integer.max), info = paste(method, name))
      expect_identical(thinning_path(method, "background")(images[[name]], .Machine$integer.max),
                       padded_literal(method)(images[[name]], .Machine$integer.max),
                       info = paste(method, name, "background"))
    }
  }
})

test_that("results large enough to be written past the cache match the literal paths", {
  skip_on_cran()
  set.seed(31)
  # 2501 x 450 ints are over 4 MB: columns of an odd length start at every
  # alignment and are longer than one chunk of the unpacking buffer.
  m <- matrix(0L, 2501, 450)
  for (k in 1:40) {
    r <- sample.int(2490, 1); c <- sample.int(440, 1)
    m[r:(r + sample(1:10, 1)), c:(c + sample(1:10, 1))] <- 1L
  }
  m[2501, ] <- 1L
  m[, 450] <- 1L
  for (method in c("zhang_suen", "guo_hall", "lee", "opta")) {
    for (limit in c(0L, 2L, .Machine$integer.max)) {
      expect_identical(thinning_path(method, "fast")(m, limit),
                       thinning_path(method, "literal")(m, limit), info = paste(method, limit))
    }
  }
})

test_that("a value other than 0 and 1 is seen wherever the packing reads it", {
  # The last tile column may be narrower than eight columns and the last
  # tile row shorter than eight rows; packing reads those apart.
  for (size in list(c(21, 13), c(16, 9), c(9, 17), c(1, 1), c(40, 3))) {
    base <- matrix(1L, size[1], size[2])
    cells <- unique(c(1, size[1], length(base) - size[1] + 1, length(base)))
    for (cell in cells) for (value in c(2L, -1L, NA_integer_)) {
      img <- replace(base, cell, value)
      for (method in c("zhang_suen", "guo_hall", "lee", "opta")) {
        info <- paste(method, size[1], size[2], cell, value)
        # Left alone by the one-read door, and thinned by the literal rule.
        expect_identical(vasko:::thin_image_cpp(img, method, 5L, "background", TRUE)$status,
                         "not_binary", info = info)
        expect_identical(thinning_path(method, "auto")(img, 5L),
                         thinning_path(method, "literal")(img, 5L), info = info)
      }
    }
  }
})
