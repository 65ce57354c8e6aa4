# Hilditch (parallel form) written out literally from the published
# description, slowly.
hilditch_reference <- function(image, max_iter) {
  nr <- nrow(image); nc <- ncol(image)
  # Crossing number round (i, j); positions off the matrix count as 0.
  crossing <- function(v, i, j) {
    at <- function(a, b) if (a < 1 || a > nr || b < 1 || b > nc) 0 else v[a, b]
    p <- c(at(i - 1, j), at(i - 1, j + 1), at(i, j + 1), at(i + 1, j + 1),
           at(i + 1, j), at(i + 1, j - 1), at(i, j - 1), at(i - 1, j - 1))
    transitions_of(p)
  }
  deletable <- function(v, r, c) {
    if (v[r, c] != 1) return(FALSE)
    p <- neighbours_of(v, r, c)
    P <- function(k) p[k - 1]
    b <- wrap32(sum(p))
    if (b < 2 || b > 6 || transitions_of(p) != 1) return(FALSE)
    if (P(2) == 1 && P(4) == 1 && P(8) == 1 && crossing(v, r - 1, c) == 1) return(FALSE)
    if (P(2) == 1 && P(4) == 1 && P(6) == 1 && crossing(v, r, c + 1) == 1) return(FALSE)
    TRUE
  }
  parallel_scans_reference(image, max_iter, list(deletable))
}
