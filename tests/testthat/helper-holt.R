# Holt written out literally: one parallel scan per iteration, edge status
# read on demand, positions past the last row or column counting as 0.
holt_reference <- function(image, max_iter) {
  nr <- nrow(image); nc <- ncol(image)
  # 1-based; only row nr + 1 and column nc + 1 can be asked for.
  value_at <- function(v, r, c) if (r > nr || c > nc) 0 else v[r, c]
  edge <- function(v, r, c) {
    if (r > nr || c > nc || v[r, c] != 1) return(FALSE)
    p <- c(value_at(v, r - 1, c), value_at(v, r - 1, c + 1), value_at(v, r, c + 1),
           value_at(v, r + 1, c + 1), value_at(v, r + 1, c), value_at(v, r + 1, c - 1),
           value_at(v, r, c - 1), value_at(v, r - 1, c - 1))
    b <- wrap32(sum(p))
    b >= 2 && b <= 6 && transitions_of(p) == 1
  }
  deletable <- function(v, r, c) {
    if (v[r, c] != 1 || !edge(v, r, c)) return(FALSE)
    n <- v[r - 1, c] != 0; e <- v[r, c + 1] != 0
    s <- v[r + 1, c] != 0; w <- v[r, c - 1] != 0
    edge_e <- edge(v, r, c + 1); edge_s <- edge(v, r + 1, c); edge_se <- edge(v, r + 1, c + 1)
    survives <- (edge_e && n && s) || (edge_s && w && e) || (edge_e && edge_s && edge_se)
    !survives
  }
  parallel_scans_reference(image, max_iter, list(deletable))
}
