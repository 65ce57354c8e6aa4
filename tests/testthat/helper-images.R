# Shared fixtures and slow references for the tests.

# Literal matrices are written as they look: rows of the image, top first.
image_rows <- function(...) {
  rows <- list(...)
  matrix(as.integer(unlist(rows)), nrow = length(rows), byrow = TRUE)
}

# A zero image with a filled rectangle (or line, or single pixel):
# m[rows, cols] set to 1.
filled <- function(nrow, ncol, rows, cols) {
  m <- matrix(0L, nrow, ncol)
  m[rows, cols] <- 1L
  m
}

# Hand-drawn shapes that several tests thin or measure; the results of the
# thinning methods on them, with how they follow from the rules, are in
# test-thinning-cases.R.
two_by_two <- filled(4, 4, 2:3, 2:3)
block_3x3 <- filled(5, 5, 2:4, 2:4)
block_3x5 <- filled(5, 7, 2:4, 2:6)
block_5x5 <- filled(7, 7, 2:6, 2:6)
bar_3x7 <- filled(5, 9, 2:4, 2:8)

# A random image of one of a few shape families, with an optional sprinkle
# of values other than 0 and 1. Tests that use it set their own seed, so
# every random fixture is fixed by the test's set.seed().
random_image <- function(nrow, ncol, family = c("noise", "blobs", "bars"),
                         odd_values = integer(0), odd_share = 0.05) {
  family <- match.arg(family)
  image <- switch(family,
    noise = matrix(rbinom(nrow * ncol, 1, runif(1, 0.2, 0.8)), nrow, ncol),
    blobs = {
      m <- matrix(0L, nrow, ncol)
      for (i in seq_len(sample(1:4, 1))) {
        cr <- runif(1, 0, nrow); cc <- runif(1, 0, ncol); rad <- runif(1, 1, max(2, min(nrow, ncol) / 2))
        inside <- outer(seq_len(nrow), seq_len(ncol), function(r, c) (r - cr)^2 + (c - cc)^2 <= rad^2)
        m[inside] <- 1L
      }
      m
    },
    bars = {
      m <- matrix(0L, nrow, ncol)
      for (i in seq_len(sample(1:3, 1))) {
        r <- sample.int(nrow, 2, replace = TRUE); c <- sample.int(ncol, 2, replace = TRUE)
        m[min(r):max(r), min(c):max(c)] <- 1L
      }
      m
    }
  )
  storage.mode(image) <- "integer"
  if (length(odd_values) > 0) {
    hit <- which(runif(length(image)) < odd_share)
    image[hit] <- sample(odd_values, length(hit), replace = TRUE)
  }
  image
}

# Thick shapes on images far wider than tall: dozens of iterations, over
# many more tile columns than Holt's and Hilditch's fast paths keep in
# flight at once (they run several iterations as a wavefront over the
# columns).
wide_thick_images <- function() {
  images <- lapply(1:6, function(i) {
    m <- random_image(sample(90:140, 1), sample(380:460, 1), "blobs")
    (m | random_image(nrow(m), ncol(m), "bars")) * 1L
  })
  names(images) <- paste("blobs and bars", 1:6)
  ellipse <- function(radius) {
    outer(1:150, 1:420, function(r, c) (r - 75)^2 + ((c - 210) / 2.6)^2 <= radius^2)
  }
  images$disc <- ellipse(70) * 1L
  images$ring <- (ellipse(70) & !ellipse(30)) * 1L
  images$bar <- matrix(0L, 60, 500)
  images$bar[5:56, 3:498] <- 1L
  images
}

# 32-bit two's-complement wrapping of exact integer arithmetic done in
# doubles (R's own integers turn overflow into NA).
wrap32 <- function(x) {
  x <- x %% 2^32
  ifelse(x >= 2^31, x - 2^32, x)
}

# Wrapping 32-bit product, exact for any two 32-bit values (a plain double
# product would round past 2^53).
mul32 <- function(a, b) {
  a <- a %% 2^32; b <- b %% 2^32
  high <- a %/% 2^16; low <- a %% 2^16
  wrap32(low * b + ((high * b) %% 2^16) * 2^16)
}

# Pixel values as the compiled code sees them: NA is -2^31.
stored_values <- function(image) {
  values <- as.numeric(image)
  values[is.na(image)] <- -2^31
  matrix(values, nrow(image), ncol(image))
}

# The eight neighbours P2 ... P9 of (r, c), 1-based, clockwise from north.
neighbours_of <- function(v, r, c) {
  c(v[r - 1, c], v[r - 1, c + 1], v[r, c + 1], v[r + 1, c + 1],
    v[r + 1, c], v[r + 1, c - 1], v[r, c - 1], v[r - 1, c - 1])
}

# A: pairs of the cyclic sequence P2 ... P9, P2 going exactly 0 then 1.
transitions_of <- function(p) {
  sum(p == 0 & c(p[-1], p[1]) == 1)
}

# The frame of the slow references of the parallel methods, written out
# literally: an iteration runs `scans` in order; each scan marks, on the
# image as the scan found it, every interior pixel (1-based) for which
# deletable(v, r, c) holds on the stored values v, then deletes the marks.
# Iterations stop after one that deletes nothing or after max_iter that do.
parallel_scans_reference <- function(image, max_iter, scans) {
  v <- stored_values(image)
  nr <- nrow(v); nc <- ncol(v)
  if (max_iter <= 0 || nr < 3 || nc < 3) return(image)
  iteration <- 0
  repeat {
    changed <- FALSE
    for (deletable in scans) {
      marks <- matrix(FALSE, nr, nc)
      for (r in 2:(nr - 1)) for (c in 2:(nc - 1)) {
        if (deletable(v, r, c)) marks[r, c] <- TRUE
      }
      if (any(marks)) {
        v[marks] <- 0
        changed <- TRUE
      }
    }
    if (!changed) break
    iteration <- iteration + 1
    if (iteration == max_iter) break
  }
  as_image(v, image)
}

# Turns a matrix of stored values back into an R integer matrix.
as_image <- function(v, like) {
  out <- like
  v[v == -2^31] <- NA
  out[] <- as.integer(v)
  out
}

# Compares a compiled thinning routine with its slow reference on random
# images up to 15 x 15 of every family, odd values in every third case.
expect_matches_reference <- function(routine, reference,
                                     odd_values = c(2L, -1L, NA_integer_), odd_share = 0.05,
                                     cases = 100) {
  for (i in seq_len(cases)) {
    odd <- if (i %% 3 == 0) odd_values else integer(0)
    img <- random_image(sample(1:15, 1), sample(1:15, 1),
                        sample(c("noise", "blobs", "bars"), 1),
                        odd_values = odd, odd_share = odd_share)
    limit <- sample(c(1L, 2L, 3L, .Machine$integer.max), 1)
    expect_identical(routine(img, limit), reference(img, limit), info = paste("case", i))
  }
}

# The foreground as the compiled routines see it (every non-zero value,
# NA included), as a logical image that the exported functions accept.
foreground_of <- function(image) {
  is.na(image) | image != 0
}

# Evaluates `code` with a PNG device open, closed afterwards.
with_png_device <- function(code) {
  skip_if_not_installed("png")
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  force(code)
}

# Draws with `draw` on a PNG device and returns the colour of the device
# pixel at the centre of each image pixel, as "#RRGGBB", laid out like the
# image.
drawn_colours <- function(size, draw, width = 400, height = 300) {
  skip_if_not_installed("png")
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = width, height = height)
  graphics::par(mar = c(0, 0, 0, 0))
  draw()
  x <- graphics::grconvertX(seq_len(size[[2]]), "user", "device")
  y <- graphics::grconvertY(seq_len(size[[1]]), "user", "device")
  grDevices::dev.off()
  pixels <- png::readPNG(file)
  at <- as.matrix(expand.grid(row = round(y), col = round(x)))
  colours <- grDevices::rgb(pixels[cbind(at, 1)], pixels[cbind(at, 2)], pixels[cbind(at, 3)])
  matrix(colours, size[[1]], size[[2]])
}
