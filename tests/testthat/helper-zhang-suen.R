# Zhang-Suen written out literally from the published description, slowly.
zhang_suen_reference <- function(image, max_iter) {
  prod3 <- function(a, b, c) mul32(mul32(a, b), c)
  sub_iteration <- function(sub) {
    function(v, r, c) {
      if (v[r, c] != 1) return(FALSE)
      p <- neighbours_of(v, r, c)
      P <- function(k) p[k - 1]
      b <- wrap32(sum(p))
      if (b < 2 || b > 6 || transitions_of(p) != 1) return(FALSE)
      if (sub == 0) {
        prod3(P(2), P(4), P(6)) == 0 && prod3(P(4), P(6), P(8)) == 0
      } else {
        prod3(P(2), P(4), P(8)) == 0 && prod3(P(2), P(6), P(8)) == 0
      }
    }
  }
  parallel_scans_reference(image, max_iter, list(sub_iteration(0), sub_iteration(1)))
}
