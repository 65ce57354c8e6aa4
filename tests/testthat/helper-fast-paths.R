# Images for comparing the two paths of every thinning method. Each path is
# reached through the installed library's internal door, thinning_path_cpp().
# The images are generated: every neighbourhood code, and random shapes
# under the seed that each test sets.

thinning_path <- function(method, path) {
  function(image, max_iter) vasko:::thinning_path_cpp(image, method, max_iter, path)
}

image_of_code <- function(code) {
  bits <- bitwAnd(code, 2^(0:7)) > 0
  positions <- rbind(c(1, 2), c(1, 3), c(2, 3), c(3, 3), c(3, 2), c(3, 1), c(2, 1), c(1, 1))
  img <- matrix(0L, 3, 3)
  img[2, 2] <- 1L
  img[positions[bits, , drop = FALSE]] <- 1L
  img
}

# Random 0/1 images for the identity tests: noise of any density, blobs,
# bars, lines 1 to 3 pixels wide, and solid blocks with a thin margin.
random_binary_image <- function(max_side = 24) {
  nr <- sample.int(max_side, 1); nc <- sample.int(max_side, 1)
  family <- sample(c("noise", "blobs", "bars", "lines", "solid"), 1)
  switch(family,
    lines = {
      m <- matrix(0L, nr, nc)
      for (i in seq_len(sample(1:4, 1))) {
        width <- sample(1:3, 1)
        if (runif(1) < 0.5) {
          r <- sample.int(nr, 1); rows <- r:min(nr, r + width - 1)
          cols <- sort(sample.int(nc, 2, replace = TRUE)); m[rows, cols[1]:cols[2]] <- 1L
        } else if (runif(1) < 0.5) {
          c <- sample.int(nc, 1); cols <- c:min(nc, c + width - 1)
          rows <- sort(sample.int(nr, 2, replace = TRUE)); m[rows[1]:rows[2], cols] <- 1L
        } else {
          # A diagonal, in either direction.
          len <- min(nr, nc); start <- sample.int(len, 1)
          for (d in seq_len(len - start + 1) + start - 1) {
            cc <- if (i %% 2 == 0) d else nc - d + 1
            m[d, max(1, cc - width + 1):cc] <- 1L
          }
        }
      }
      m
    },
    solid = {
      m <- matrix(0L, nr, nc)
      margin <- sample(0:2, 1)
      if (nr > 2 * margin && nc > 2 * margin) {
        m[(margin + 1):(nr - margin), (margin + 1):(nc - margin)] <- 1L
      }
      m
    },
    random_image(nr, nc, family)
  )
}
