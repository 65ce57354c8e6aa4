# Brute-force references for the distance transform and the medial axis.

# Foreground as the compiled code sees it: every value other than 0, NA too.
is_distance_foreground <- function(image) is.na(image) | image != 0

distance_metrics <- list(
  euclidean = function(dr, dc) sqrt(dr^2 + dc^2),
  squared_euclidean = function(dr, dc) dr^2 + dc^2,
  cityblock = function(dr, dc) abs(dr) + abs(dc),
  chessboard = function(dr, dc) pmax(abs(dr), abs(dc))
)

# Minimum over the finite samples of f of the squared distance plus the
# sample; Inf where f holds no finite value.
brute_force_squared_dt <- function(f) {
  f <- as.matrix(f)
  out <- matrix(Inf, nrow(f), ncol(f))
  for (k in which(is.finite(f))) {
    out <- pmin(out, (row(f) - row(f)[k])^2 + (col(f) - col(f)[k])^2 + f[k])
  }
  out
}

# The distance of every pixel to the nearest background pixel of the image,
# as the minimum over all background pixels; Inf when there is none.
brute_force_distance <- function(image, metric) {
  distance <- distance_metrics[[metric]]
  out <- matrix(Inf, nrow(image), ncol(image))
  for (k in which(!is_distance_foreground(image))) {
    out <- pmin(out, distance(row(image) - row(image)[k], col(image) - col(image)[k]))
  }
  out
}

# The medial axis from the brute-force squared distances, with a frame of
# -1 standing for the positions outside the image.
medial_axis_reference <- function(image) {
  g <- brute_force_distance(image, "squared_euclidean")
  nr <- nrow(image); nc <- ncol(image)
  framed <- matrix(-1, nr + 2, nc + 2)
  framed[seq_len(nr) + 1, seq_len(nc) + 1] <- g
  ridge <- function(v, a, b) v >= a && v >= b && (v > a || v > b)
  skeleton <- matrix(0L, nr, nc)
  for (r in seq_len(nr)) for (c in seq_len(nc)) {
    if (!is_distance_foreground(image)[r, c]) next
    R <- r + 1; C <- c + 1; v <- framed[R, C]
    on_axis <- ridge(v, framed[R, C - 1], framed[R, C + 1]) ||
      ridge(v, framed[R - 1, C], framed[R + 1, C]) ||
      ridge(v, framed[R - 1, C - 1], framed[R + 1, C + 1]) ||
      ridge(v, framed[R - 1, C + 1], framed[R + 1, C - 1])
    if (on_axis) skeleton[r, c] <- 1L
  }
  list(skeleton = skeleton, distance = sqrt(g))
}

# Random images for the distance tests, cycling through the shapes that
# break transforms: single rows and columns, empty matrices, no background,
# no foreground, a few background pixels far apart, and ordinary shapes,
# often with foreground values other than 1.
distance_test_image <- function(i, max_side = 15) {
  side <- function() sample.int(max_side, 1)
  odd <- c(2L, -5L, NA_integer_)
  switch(i %% 8 + 1,
    random_image(1, side(), "noise"),
    random_image(side(), 1, "noise", odd_values = odd, odd_share = 0.2),
    if (i %% 2 == 0) matrix(integer(0), 0, side()) else matrix(integer(0), side(), 0),
    {
      nr <- side(); nc <- side()
      matrix(sample(c(1L, odd), nr * nc, replace = TRUE, prob = c(4, 1, 1, 1)), nr, nc)
    },
    matrix(0L, side(), side()),
    {
      img <- matrix(sample(c(1L, odd), 1), side(), side())
      img[sample(length(img), sample(1:3, 1))] <- 0L
      img
    },
    random_image(side(), side(), sample(c("noise", "blobs", "bars"), 1)),
    random_image(side(), side(), sample(c("noise", "blobs", "bars"), 1),
                 odd_values = odd)
  )
}
