# OPTA written out literally: passes west, east, north, south, each with the
# same test on the 3 x 3 neighbourhood in wrapping 32-bit arithmetic.
opta_reference <- function(image, max_iter) {
  positive <- function(x) wrap32(x) > 0
  edge_condition <- list(
    west = function(P) positive(P(2) + (1 - P(9))) && positive(P(2) + P(3) + P(5) + P(6)) &&
      P(4) != 0 && positive(P(6) + (1 - P(7))),
    east = function(P) positive(P(2) + (1 - P(3))) && positive(P(2) + P(9) + P(6) + P(7)) &&
      P(8) != 0 && positive(P(6) + (1 - P(5))),
    north = function(P) positive(P(8) + (1 - P(9))) && positive(P(8) + P(7) + P(4) + P(5)) &&
      P(6) != 0 && positive(P(4) + (1 - P(3))),
    south = function(P) positive(P(4) + (1 - P(5))) && positive(P(3) + P(4) + P(8) + P(9)) &&
      P(2) != 0 && positive(P(8) + (1 - P(7)))
  )
  side_neighbour <- c(west = 8, east = 4, north = 2, south = 6)
  opta_deletable <- function(p) {
    P <- function(k) p[k - 1]
    if (wrap32(P(2) + P(4) + P(6) + P(8)) == 2) return(FALSE)
    for (side in names(side_neighbour)) {
      if (P(side_neighbour[[side]]) == 0 && !edge_condition[[side]](P)) return(FALSE)
    }
    TRUE
  }
  directional_passes_reference(image, max_iter, side_neighbour, opta_deletable)
}
