# Guo-Hall written out literally from the published description, slowly.
guo_hall_reference <- function(image, max_iter) {
  sub_iteration <- function(sub) {
    function(v, r, c) {
      if (v[r, c] != 1) return(FALSE)
      s <- neighbours_of(v, r, c) != 0
      P <- function(k) s[k - 1]
      C <- (!P(2) && (P(3) || P(4))) + (!P(4) && (P(5) || P(6))) +
        (!P(6) && (P(7) || P(8))) + (!P(8) && (P(9) || P(2)))
      N1 <- (P(9) || P(2)) + (P(3) || P(4)) + (P(5) || P(6)) + (P(7) || P(8))
      N2 <- (P(2) || P(3)) + (P(4) || P(5)) + (P(6) || P(7)) + (P(8) || P(9))
      N <- min(N1, N2)
      M <- if (sub == 0) P(4) && (P(2) || P(3) || !P(5)) else P(8) && (P(6) || P(7) || !P(9))
      C == 1 && N >= 2 && N <= 3 && !M
    }
  }
  parallel_scans_reference(image, max_iter, list(sub_iteration(0), sub_iteration(1)))
}
