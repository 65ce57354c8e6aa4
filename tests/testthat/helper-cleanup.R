# Slow references for the clean-up functions and the connected medial axis.

# Breadth-first labelling, one pixel at a time: components numbered in the
# order of their first pixel in column-major order.
label_by_search <- function(mask, connectivity) {
  steps <- rbind(c(-1, 0), c(1, 0), c(0, -1), c(0, 1))
  if (connectivity == 8) steps <- rbind(steps, c(-1, -1), c(-1, 1), c(1, -1), c(1, 1))
  labels <- matrix(0L, nrow(mask), ncol(mask))
  count <- 0L
  for (start in which(mask)) {
    if (labels[start] != 0L) next
    count <- count + 1L
    labels[start] <- count
    queue <- start
    while (length(queue) > 0) {
      here <- queue[[1]]; queue <- queue[-1]
      r <- (here - 1) %% nrow(mask) + 1; c <- (here - 1) %/% nrow(mask) + 1
      for (k in seq_len(nrow(steps))) {
        rr <- r + steps[k, 1]; cc <- c + steps[k, 2]
        if (rr < 1 || cc < 1 || rr > nrow(mask) || cc > ncol(mask)) next
        if (mask[rr, cc] && labels[rr, cc] == 0L) {
          labels[rr, cc] <- count
          queue <- c(queue, (cc - 1) * nrow(mask) + rr)
        }
      }
    }
  }
  labels
}

touches_border <- function(labels) {
  n <- nrow(labels); m <- ncol(labels)
  setdiff(unique(c(labels[c(1, n), ], labels[, c(1, m)])), 0L)
}

# The window of every pixel read from a literally mirrored copy of the
# image: the line x1 ... xn extended by whole reflected copies, with or
# without repeating the edge sample.
mirrored_positions <- function(n, half, repeat_edge) {
  one_period <- if (repeat_edge) c(1:n, n:1) else if (n == 1) 1 else c(1:n, (n - 1):2)
  copies <- ceiling((half + 1) / length(one_period)) + 1
  long <- rep(one_period, 2 * copies)
  zero <- copies * length(one_period)  # long[zero + i] is position i (1-based)
  function(i) long[zero + i]
}

threshold_by_windows <- function(x, window, method, k = 0.2, r = 0.5, offset = 0) {
  window <- rep_len(window, 2)
  repeat_edge <- method == "mean"
  rows <- mirrored_positions(nrow(x), window[[1]] %/% 2, repeat_edge)
  cols <- mirrored_positions(ncol(x), window[[2]] %/% 2, repeat_edge)
  out <- matrix(0, nrow(x), ncol(x))
  for (i in seq_len(nrow(x))) for (j in seq_len(ncol(x))) {
    values <- x[rows(i + (-(window[[1]] %/% 2)):(window[[1]] %/% 2)),
                cols(j + (-(window[[2]] %/% 2)):(window[[2]] %/% 2))]
    m <- mean(values)
    s <- sqrt(mean((values - m)^2))
    out[i, j] <- if (method == "mean") m - offset else m * (1 + k * (s / r - 1)) - offset
  }
  out
}

# Simple point by its definition: the foreground neighbours form one
# 8-connected group, and the background neighbours that are 4-adjacent to
# the pixel lie in one 4-connected group of the background neighbours
# (both within the 3 x 3 window).
is_simple_point <- function(window3) {
  around <- window3
  around[2, 2] <- FALSE
  fg <- label_by_search(around, 8)
  bg_mask <- !window3
  bg <- label_by_search(bg_mask, 4)
  axial <- c(bg[1, 2], bg[2, 1], bg[2, 3], bg[3, 2])
  max(fg) == 1L && length(unique(axial[axial != 0L])) == 1L
}

# Thinning in order of increasing distance, literally: sort the foreground
# by (squared distance, background pixels around it, offset), then visit
# each once and delete it when it is a simple point with two or more
# foreground neighbours. Outside the image is background.
connected_axis_reference <- function(image) {
  fg <- is.na(image) | image != 0
  squared <- round(distance_transform(fg * 1L)^2)
  if (!any(!fg)) squared[] <- 0
  padded <- matrix(FALSE, nrow(fg) + 2, ncol(fg) + 2)
  padded[2:(nrow(fg) + 1), 2:(ncol(fg) + 1)] <- fg
  pixels <- which(fg)
  corner <- vapply(pixels, function(k) {
    r <- (k - 1) %% nrow(fg) + 2; c <- (k - 1) %/% nrow(fg) + 2
    9L - sum(padded[r + -1:1, c + -1:1])
  }, integer(1))
  visit <- pixels[order(squared[pixels], corner, pixels)]
  for (k in visit) {
    r <- (k - 1) %% nrow(fg) + 2; c <- (k - 1) %/% nrow(fg) + 2
    w <- padded[r + -1:1, c + -1:1]
    if (sum(w) - 1 >= 2 && is_simple_point(w)) padded[r, c] <- FALSE
  }
  skeleton <- padded[2:(nrow(fg) + 1), 2:(ncol(fg) + 1), drop = FALSE] * 1L
  skeleton
}

# The labelling as it was first written, literally: one column-major scan
# that links every member pixel into a union-find forest over pixel offsets
# (unions keep the smaller root), then one forward scan that numbers the
# roots. Members are value != 0, or value == 0 with `background`.
label_by_pixel_forest <- function(image, connectivity, background = FALSE) {
  member <- if (background) !is.na(image) & image == 0L else is.na(image) | image != 0L
  n <- nrow(image); m <- ncol(image)
  forest <- integer(length(image))
  find <- function(link) {
    while (forest[link] != link) link <- forest[link]
    link
  }
  unite <- function(a, b) {
    a <- find(a); b <- find(b)
    if (a < b) forest[b] <<- a else if (b < a) forest[a] <<- b
    min(a, b)
  }
  is_member <- function(r, c) r >= 1 && r <= n && c >= 1 && c <= m && member[r, c]
  for (c in seq_len(m)) for (r in seq_len(n)) {
    k <- (c - 1) * n + r
    if (!member[r, c]) next
    link <- k
    north <- is_member(r - 1, c); west <- is_member(r, c - 1)
    if (connectivity == 8) {
      north_west <- is_member(r - 1, c - 1); south_west <- is_member(r + 1, c - 1)
      if (west) {
        link <- forest[k - n]
      } else if (north || north_west) {
        link <- if (north) forest[k - 1] else forest[k - n - 1]
        if (south_west) link <- unite(link, forest[k - n + 1])
      } else if (south_west) {
        link <- forest[k - n + 1]
      }
    } else if (north && west) {
      link <- unite(forest[k - 1], forest[k - n])
    } else if (north) {
      link <- forest[k - 1]
    } else if (west) {
      link <- forest[k - n]
    }
    forest[k] <- link
  }
  labels <- integer(length(image))
  count <- 0L
  for (k in seq_along(forest)) {
    if (forest[k] == 0L) next
    labels[k] <- if (forest[k] == k) (count <- count + 1L) else labels[forest[k]]
  }
  matrix(labels, n, m)
}

# Local thickness as it was first computed, literally: every foreground
# pixel is a centre, discs are painted from the largest down, and each pixel
# keeps the first disc that reaches it.
local_thickness_by_painting <- function(image, spacing = c(1, 1)) {
  squared <- brute_force_distance(image, "squared_euclidean", spacing)
  out <- matrix(0, nrow(image), ncol(image))
  painted <- !is_distance_foreground(image)
  centres <- which(!painted)
  for (k in centres[order(-squared[centres])]) {
    inside <- !painted & distance_metrics$squared_euclidean(
      row(image) - row(image)[k], col(image) - col(image)[k], spacing) < squared[k]
    out[inside] <- 2 * sqrt(squared[k])
    painted <- painted | inside
  }
  out
}
