# Guo-Hall written out literally from the published description, slowly.
guo_hall_reference <- function(image, max_iter) {
  v <- stored_values(image)
  nr <- nrow(v); nc <- ncol(v)
  if (max_iter <= 0 || nr < 3 || nc < 3) return(image)
  iteration <- 0
  repeat {
    changed <- FALSE
    for (sub in 0:1) {
      marks <- matrix(FALSE, nr, nc)
      for (r in 2:(nr - 1)) for (c in 2:(nc - 1)) {
        if (v[r, c] != 1) next
        s <- neighbours_of(v, r, c) != 0
        P <- function(k) s[k - 1]
        C <- (!P(2) && (P(3) || P(4))) + (!P(4) && (P(5) || P(6))) +
          (!P(6) && (P(7) || P(8))) + (!P(8) && (P(9) || P(2)))
        N1 <- (P(9) || P(2)) + (P(3) || P(4)) + (P(5) || P(6)) + (P(7) || P(8))
        N2 <- (P(2) || P(3)) + (P(4) || P(5)) + (P(6) || P(7)) + (P(8) || P(9))
        N <- min(N1, N2)
        M <- if (sub == 0) P(4) && (P(2) || P(3) || !P(5)) else P(8) && (P(6) || P(7) || !P(9))
        if (C == 1 && N >= 2 && N <= 3 && !M) marks[r, c] <- TRUE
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
