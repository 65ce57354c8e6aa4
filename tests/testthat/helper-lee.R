# Thinning by four directional passes, written out literally and slowly:
# each pass marks, on the image as the pass found it, the interior pixels
# holding exactly 1 with exactly 0 at neighbour `side` (2, 4, 6 or 8 for
# P2, P4, P6, P8) that `deletable(p)` accepts, then deletes them before the
# next pass. Lee and OPTA differ only in the pass order and the test.
directional_passes_reference <- function(image, max_iter, pass_sides, deletable) {
  pass <- function(side) {
    function(v, r, c) {
      p <- neighbours_of(v, r, c)
      v[r, c] == 1 && p[side - 1] == 0 && deletable(p)
    }
  }
  parallel_scans_reference(image, max_iter, lapply(pass_sides, pass))
}

# Lee: passes north, east, south, west; a neighbour-count and a
# crossing-number test.
lee_reference <- function(image, max_iter) {
  lee_deletable <- function(p) {
    b <- wrap32(sum(p))
    b >= 2 && b <= 6 && transitions_of(p) == 1
  }
  directional_passes_reference(image, max_iter, c(north = 2, east = 4, south = 6, west = 8),
                               lee_deletable)
}
