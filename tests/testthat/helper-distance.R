# Brute-force references for the distance transform and the medial axis.

# Foreground as the compiled code sees it: every value other than 0, NA too.
is_distance_foreground <- function(image) is.na(image) | image != 0

# Distances for a step of dr rows and dc columns; s = c(row, col) is the
# pixel size, which only the Euclidean metrics take.
distance_metrics <- list(
  euclidean = function(dr, dc, s = c(1, 1)) sqrt((s[1] * dr)^2 + (s[2] * dc)^2),
  squared_euclidean = function(dr, dc, s = c(1, 1)) (s[1] * dr)^2 + (s[2] * dc)^2,
  cityblock = function(dr, dc, s = c(1, 1)) abs(dr) + abs(dc),
  chessboard = function(dr, dc, s = c(1, 1)) pmax(abs(dr), abs(dc))
)

# The distance of every pixel to the nearest background pixel of the image,
# as the minimum over all background pixels; Inf when there is none.
brute_force_distance <- function(image, metric, spacing = c(1, 1)) {
  distance <- distance_metrics[[metric]]
  out <- matrix(Inf, nrow(image), ncol(image))
  for (k in which(!is_distance_foreground(image))) {
    out <- pmin(out, distance(row(image) - row(image)[k], col(image) - col(image)[k], spacing))
  }
  out
}

# The same minimum in two steps, fast enough for images of 129 x 129: the
# column distance to the nearest background pixel of each row, then the
# minimum over rows of the row step combined with it. Every metric here
# combines a row step a and a column distance b monotonically in b, so the
# minimum over a row's pixels is taken at its nearest background pixel, in
# doubles too.
separable_distance <- function(image, metric, spacing = c(1, 1)) {
  background <- !is_distance_foreground(image)
  nr <- nrow(image); nc <- ncol(image)
  column_steps <- matrix(Inf, nr, nc)
  for (k in seq_len(nc)) {
    steps <- abs(col(image) - k)
    steps[!background[, k], ] <- Inf
    column_steps <- pmin(column_steps, steps)
  }
  combine <- switch(metric,
    euclidean = , squared_euclidean = function(dr, b) (spacing[1] * dr)^2 + (spacing[2] * b)^2,
    cityblock = function(dr, b) abs(dr) + b,
    chessboard = function(dr, b) pmax(abs(dr), b)
  )
  out <- matrix(Inf, nr, nc)
  for (k in seq_len(nr)) {
    from_row <- matrix(column_steps[k, ], nr, nc, byrow = TRUE)
    out <- pmin(out, combine(row(image) - k, from_row))
  }
  if (metric == "euclidean") sqrt(out) else out
}

# The medial axis from reference squared distances, with a frame of -1
# standing for the positions outside the image.
medial_axis_reference <- function(image, spacing = c(1, 1)) {
  g <- separable_distance(image, "squared_euclidean", spacing)
  nr <- nrow(image); nc <- ncol(image)
  framed <- matrix(-1, nr + 2, nc + 2)
  framed[seq_len(nr) + 1, seq_len(nc) + 1] <- g
  ridge <- function(v, a, b) v >= a && v >= b && (v > a || v > b)
  skeleton <- matrix(0L, nr, nc)
  foreground <- is_distance_foreground(image)
  for (r in seq_len(nr)) for (c in seq_len(nc)) {
    if (!foreground[r, c]) next
    R <- r + 1; C <- c + 1; v <- framed[R, C]
    on_axis <- ridge(v, framed[R, C - 1], framed[R, C + 1]) ||
      ridge(v, framed[R - 1, C], framed[R + 1, C]) ||
      ridge(v, framed[R - 1, C - 1], framed[R + 1, C + 1]) ||
      ridge(v, framed[R - 1, C + 1], framed[R + 1, C - 1])
    if (on_axis) skeleton[r, c] <- 1L
  }
  list(skeleton = skeleton, distance = sqrt(g))
}

# Local thickness by its definition: every foreground pixel c paints
# 2 d(c) on the pixels p with |p - c|^2 < d(c)^2, and each pixel keeps the
# largest value painted on it.
brute_force_local_thickness <- function(image, spacing = c(1, 1)) {
  squared <- brute_force_distance(image, "squared_euclidean", spacing)
  out <- matrix(0, nrow(image), ncol(image))
  for (k in which(is_distance_foreground(image))) {
    inside <- distance_metrics$squared_euclidean(row(image) - row(image)[k],
                                                 col(image) - col(image)[k], spacing) < squared[k]
    out[inside] <- pmax(out[inside], 2 * sqrt(squared[k]))
  }
  out
}

# Random images of the sizes where column and row loops change their
# course (1, 2, around 64 and 128), with foreground values 2, -5 and NA, a
# few background pixels far apart, or none at all.
sized_distance_image <- function(i) {
  sides <- c(1, 2, 63, 64, 65, 127, 129)
  nr <- sample(sides, 1); nc <- sample(sides, 1)
  values <- c(1L, 2L, -5L, NA_integer_)
  switch(i %% 4 + 1,
    matrix(sample(c(0L, values), nr * nc, replace = TRUE, prob = c(3, 3, 1, 1, 1)), nr, nc),
    {
      img <- matrix(sample(values, nr * nc, replace = TRUE, prob = c(6, 1, 1, 1)), nr, nc)
      img[sample(length(img), min(length(img), sample(1:4, 1)))] <- 0L
      img
    },
    matrix(sample(values, 1), nr, nc),
    {
      img <- random_image(nr, nc, "blobs")
      img[sample(length(img), length(img) %/% 10)] <- sample(values, 1)
      img
    }
  )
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
