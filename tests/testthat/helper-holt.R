# Holt written out literally: one parallel scan per iteration, edge status
# read on demand, positions past the last row or column counting as 0.
holt_reference <- function(image, max_iter) {
  v <- stored_values(image)
  nr <- nrow(v); nc <- ncol(v)
  if (max_iter <= 0 || nr < 3 || nc < 3) return(image)
  # 1-based; only row nr + 1 and column nc + 1 can be asked for.
  value_at <- function(r, c) if (r > nr || c > nc) 0 else v[r, c]
  edge <- function(r, c) {
    if (r > nr || c > nc || v[r, c] != 1) return(FALSE)
    p <- c(value_at(r - 1, c), value_at(r - 1, c + 1), value_at(r, c + 1),
           value_at(r + 1, c + 1), value_at(r + 1, c), value_at(r + 1, c - 1),
           value_at(r, c - 1), value_at(r - 1, c - 1))
    b <- wrap32(sum(p))
    b >= 2 && b <= 6 && transitions_of(p) == 1
  }
  iteration <- 0
  repeat {
    marks <- matrix(FALSE, nr, nc)
    for (r in 2:(nr - 1)) for (c in 2:(nc - 1)) {
      if (v[r, c] != 1 || !edge(r, c)) next
      n <- v[r - 1, c] != 0; e <- v[r, c + 1] != 0
      s <- v[r + 1, c] != 0; w <- v[r, c - 1] != 0
      edge_e <- edge(r, c + 1); edge_s <- edge(r + 1, c); edge_se <- edge(r + 1, c + 1)
      survives <- (edge_e && n && s) || (edge_s && w && e) || (edge_e && edge_s && edge_se)
      if (!survives) marks[r, c] <- TRUE
    }
    if (!any(marks)) break
    v[marks] <- 0
    iteration <- iteration + 1
    if (iteration == max_iter) break
  }
  as_image(v, image)
}
