# Zhang-Suen written out literally from the published description, slowly.
zhang_suen_reference <- function(image, max_iter) {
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
        p <- neighbours_of(v, r, c)
        P <- function(k) p[k - 1]
        b <- wrap32(sum(p))
        if (b < 2 || b > 6 || transitions_of(p) != 1) next
        prod3 <- function(a, b, c) mul32(mul32(a, b), c)
        ok <- if (sub == 0) {
          prod3(P(2), P(4), P(6)) == 0 && prod3(P(4), P(6), P(8)) == 0
        } else {
          prod3(P(2), P(4), P(8)) == 0 && prod3(P(2), P(6), P(8)) == 0
        }
        if (ok) marks[r, c] <- TRUE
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
