test_that("local_thickness() matches its definition on random images", {
  set.seed(51)
  spacings <- list(1, c(1, 1.5), c(0.5, 2), c(2, 1), c(0.7, 1.3))
  for (i in 1:80) {
    img <- foreground_of(distance_test_image(i, max_side = 12))
    s <- spacings[[i %% length(spacings) + 1]]
    info <- paste("case", i, toString(s), paste(dim(img), collapse = " x "))
    expect_identical(local_thickness(img, spacing = s),
                     brute_force_local_thickness(img, rep_len(s, 2)), info = info)
  }
})

test_that("local_thickness() matches its definition on larger shapes", {
  skip_on_cran()
  set.seed(52)
  for (i in 1:6) {
    img <- random_image(sample(30:45, 1), sample(30:45, 1), sample(c("blobs", "bars"), 1))
    s <- list(1, c(1, 0.5))[[i %% 2 + 1]]
    expect_identical(local_thickness(img, spacing = s),
                     brute_force_local_thickness(img, rep_len(s, 2)), info = paste("case", i))
  }
})

test_that("local_thickness() gives the hand-worked thickness", {
  # A bar of 3 rows beside a block of 5: pixel centres at most 2 (and 3)
  # from the nearest background pixel, so discs of diameter 4 and 6.
  img <- matrix(0L, 7, 12)
  img[3:5, 2:6] <- 1L
  img[2:6, 7:11] <- 1L
  lt <- local_thickness(img)
  expect_identical(lt[img == 0L], rep(0, sum(img == 0L)))
  expect_identical(unique(as.vector(lt[2:6, 8:10])), 6)
  expect_identical(lt[4, 2:4], c(4, 4, 4))
  # Thickness is never below the diameter of the pixel's own disc.
  expect_true(all(lt >= 2 * distance_transform(img)))
  # No background: every disc is unbounded.
  expect_identical(local_thickness(matrix(1L, 2, 2)), matrix(Inf, 2, 2))
  expect_identical(local_thickness(matrix(0L, 2, 3)), matrix(0, 2, 3))
  expect_identical(local_thickness(matrix(integer(0), 0, 2)), matrix(numeric(0), 0, 2))
  # In real units: a pixel half as wide halves every thickness of a shape
  # that is thin along the rows only.
  stripe <- matrix(0L, 9, 5)
  stripe[, 2:4] <- 1L
  expect_identical(local_thickness(stripe, spacing = c(1, 0.5)), local_thickness(stripe) / 2)
})

test_that("local_thickness() keeps dimnames and checks its arguments", {
  img <- matrix(c(1L, 0L, 1L, 1L), 2, 2, dimnames = list(c("a", "b"), c("x", "y")))
  expect_identical(dimnames(local_thickness(img)), dimnames(img))
  expect_error(local_thickness(img, spacing = c(1, 0)), class = "vasko_error_spacing")
  expect_error(vasko:::local_thickness_cpp(img, c(1, -2)),
               "The spacing must be one positive finite number per dimension of the image.", fixed = TRUE)
})

test_that("local_thickness() paints as the literal largest-disc-first painting on shapes with large discs", {
  # A large disc beside thin pieces and specks in the same rows and columns
  # (what is left to paint after the disc), noise of one-pixel discs, and
  # spacings under which the smallest discs hold one pixel or several.
  set.seed(53)
  spacings <- list(1, c(1, 1.5), c(0.5, 2), c(2, 0.7))
  for (i in 1:24) {
    side <- sample(18:34, 2)
    img <- random_image(side[[1]], side[[2]], c("noise", "blobs", "bars")[i %% 3 + 1])
    centre <- sample.int(min(side), 2)
    disc <- outer(seq_len(side[[1]]), seq_len(side[[2]]), function(r, c)
      (r - centre[[1]])^2 + (c - centre[[2]])^2 <= sample(4:12, 1)^2)
    if (i %% 2 == 0) img[disc] <- 1L
    s <- rep_len(spacings[[i %% length(spacings) + 1]], 2)
    expect_identical(local_thickness(img, spacing = s), local_thickness_by_painting(img, s),
                     info = paste("case", i, toString(s)))
  }
  # Shapes that a few of their largest discs cover whole, or nearly.
  shapes <- list(
    disc = outer(1:41, 1:41, function(r, c) (r - 20.6)^2 + (c - 21.2)^2 <= 19.3^2),
    ellipse = outer(1:25, 1:45, function(r, c) ((r - 13) / 11)^2 + ((c - 23) / 21)^2 <= 1),
    disc_and_speck = outer(1:30, 1:36, function(r, c) (r - 15)^2 + (c - 15)^2 <= 12^2 | r == 3 & c == 33))
  for (name in names(shapes)) for (s in list(c(1, 1), c(1, 1.25))) {
    img <- shapes[[name]] * 1L
    expect_identical(local_thickness(img, spacing = s), local_thickness_by_painting(img, s),
                     info = paste(name, toString(s)))
  }
})

test_that("local_thickness() skips painted discs exactly as the painting of every disc", {
  # Large ellipses and discs with specks and holes, where almost every
  # centre's disc is painted already and is skipped by the counts per box:
  # the result is that of painting every listed disc column by column.
  set.seed(54)
  for (i in 1:60) {
    nr <- sample(40:130, 1)
    nc <- sample(40:130, 1)
    img <- matrix(0L, nr, nc)
    for (k in seq_len(sample(1:3, 1))) {
      centre <- runif(2, 0, c(nr, nc))
      axes <- runif(2, 10, 60)
      img[outer(seq_len(nr), seq_len(nc), function(r, c)
        ((r - centre[[1]]) / axes[[1]])^2 + ((c - centre[[2]]) / axes[[2]])^2 <= 1)] <- 1L
    }
    img[sample.int(length(img), sample(0:120, 1))] <- 1L
    img[sample.int(length(img), sample(0:30, 1))] <- 0L
    s <- list(c(1, 1), c(1, 1.25), c(0.5, 1), c(1, 3))[[i %% 4 + 1]]
    expect_identical(local_thickness(img, spacing = s), vasko:::local_thickness_unboxed_cpp(img, s),
                     info = paste("case", i, toString(s)))
  }
  # Discs well over 48 columns across, where the boxes and the distances to
  # the unpainted pixels come in: an ellipse, a disc with specks touching
  # it and scattered around it, and an ellipse beside a disc.
  grid <- function(nr, nc, f) outer(seq_len(nr), seq_len(nc), f) * 1L
  specks <- grid(150, 160, function(r, c) (r - 75.3)^2 + (c - 80.6)^2 <= 66^2)
  specks[sample.int(length(specks), 60)] <- 1L
  pair <- grid(140, 260, function(r, c) ((r - 70) / 66)^2 + ((c - 75) / 60)^2 <= 1 |
                 (r - 70)^2 + (c - 195)^2 <= 62^2)
  shapes <- list(ellipse = grid(150, 220, function(r, c) ((r - 75) / 70)^2 + ((c - 110) / 104)^2 <= 1),
                 specks = specks, pair = pair)
  for (name in names(shapes)) for (s in list(c(1, 1), c(1, 1.3), c(0.8, 1))) {
    expect_identical(local_thickness(shapes[[name]], spacing = s),
                     vasko:::local_thickness_unboxed_cpp(shapes[[name]], s),
                     info = paste(name, toString(s)))
  }
  # And where the literal painting in R can still follow.
  img <- outer(1:60, 1:70, function(r, c) ((r - 30) / 26)^2 + ((c - 35) / 33)^2 <= 1) * 1L
  img[c(2, 59), c(5, 66)] <- 1L
  expect_identical(local_thickness(img), local_thickness_by_painting(img))
})

test_that("local_thickness() drops centres covered further along their ray exactly as painting every disc", {
  # Noise under discs and rotated ellipses (every direction of the ray from
  # the nearest background pixel) at unit spacing: too many pieces for the
  # largest discs to paint everything, so the centres are listed and those
  # off the ridge are dropped along their ray.
  set.seed(55)
  shape <- function(nr, nc, density = runif(1, 0.1, 0.4)) {
    img <- matrix(rbinom(nr * nc, 1, density), nr, nc)
    r <- row(img)
    c <- col(img)
    for (k in seq_len(sample(3:8, 1))) {
      centre <- runif(2, 0, c(nr, nc))
      axes <- runif(2, 2, min(nr, nc) / 4)
      angle <- runif(1, 0, pi)
      u <- (r - centre[[1]]) * cos(angle) + (c - centre[[2]]) * sin(angle)
      v <- (c - centre[[2]]) * cos(angle) - (r - centre[[1]]) * sin(angle)
      img[(u / axes[[1]])^2 + (v / axes[[2]])^2 <= 1] <- 1L
    }
    img
  }
  for (i in 1:800) {
    img <- shape(sample(16:72, 1), sample(16:72, 1))
    expect_identical(local_thickness(img), vasko:::local_thickness_unboxed_cpp(img, c(1, 1)),
                     info = paste("case", i))
  }
  # Against the definition itself, on shapes small enough for it.
  for (i in 1:10) {
    img <- shape(sample(24:36, 1), sample(24:36, 1))
    expect_identical(local_thickness(img), brute_force_local_thickness(img), info = paste("small", i))
  }
  # Large tilted ellipses among noise, where the distances to the pixels the
  # largest discs left unpainted and the counts per box come in as well.
  # Radii of 64 and more take the test along the ray before the neighbours'.
  for (angle in c(0, 0.3, 0.7, 1.1)) {
    big <- angle > 0.5
    img <- if (big) shape(300, 320, 0.3) else shape(150, 190, 0.3)
    centre <- dim(img) / 2 + c(0.3, 0.6)
    axes <- if (big) c(145, 100) else c(70, 52)
    u <- (row(img) - centre[[1]]) * cos(angle) + (col(img) - centre[[2]]) * sin(angle)
    v <- (col(img) - centre[[2]]) * cos(angle) - (row(img) - centre[[1]]) * sin(angle)
    img[(u / axes[[1]])^2 + (v / axes[[2]])^2 <= 1] <- 1L
    expect_identical(local_thickness(img), vasko:::local_thickness_unboxed_cpp(img, c(1, 1)),
                     info = paste("angle", angle))
  }
})
