# K3M written out literally from the published description, slowly. A
# neighbour holding anything but 0 counts as foreground in the code.

# The listed neighbourhood codes, as published in the K3M paper's lookup
# arrays (Saeed et al. 2010); test-k3m.R also derives each list from its
# run rule, independently of this copy.
k3m_border_weights <- c(
  3, 6, 7, 12, 14, 15, 24, 28, 30, 31, 48, 56, 60, 62, 63, 96, 112, 120, 124,
  126, 127, 129, 131, 135, 143, 159, 191, 192, 193, 195, 199, 207, 223, 224,
  225, 227, 231, 239, 240, 241, 243, 247, 248, 249, 251, 252, 253, 254
)
k3m_phase_weights <- list(
  c(7, 14, 28, 56, 112, 131, 193, 224),
  c(7, 14, 15, 28, 30, 56, 60, 112, 120, 131, 135, 193, 195, 224, 225, 240),
  c(7, 14, 15, 28, 30, 31, 56, 60, 62, 112, 120, 124, 131, 135, 143, 193, 195,
    199, 224, 225, 227, 240, 241, 248),
  c(7, 14, 15, 28, 30, 31, 56, 60, 62, 63, 112, 120, 124, 126, 131, 135, 143,
    159, 193, 195, 199, 207, 224, 225, 227, 231, 240, 241, 243, 248, 249, 252),
  c(7, 14, 15, 28, 30, 31, 56, 60, 62, 63, 112, 120, 124, 126, 131, 135, 143,
    159, 191, 193, 195, 199, 207, 224, 225, 227, 231, 239, 240, 241, 243, 247,
    248, 249, 251, 252, 253, 254)
)

# Weights of P2 ... P9.
k3m_code <- function(v, r, c) {
  sum((neighbours_of(v, r, c) != 0) * c(1, 2, 4, 8, 16, 32, 64, 128))
}

k3m_reference <- function(image, max_iter) {
  v <- stored_values(image)
  nr <- nrow(v); nc <- ncol(v)
  if (max_iter <= 0 || nr < 3 || nc < 3) return(image)
  iteration <- 0
  repeat {
    border <- matrix(FALSE, nr, nc)
    for (r in 2:(nr - 1)) for (c in 2:(nc - 1)) {
      if (v[r, c] == 1 && k3m_code(v, r, c) %in% k3m_border_weights) border[r, c] <- TRUE
    }
    changed <- FALSE
    for (phase in 1:5) {
      for (r in 2:(nr - 1)) for (c in 2:(nc - 1)) {
        if (border[r, c] && v[r, c] == 1 && k3m_code(v, r, c) %in% k3m_phase_weights[[phase]]) {
          v[r, c] <- 0
          changed <- TRUE
        }
      }
    }
    if (!changed) break
    iteration <- iteration + 1
    if (iteration == max_iter) break
  }
  pass <- 0
  repeat {
    changed <- FALSE
    for (r in 2:(nr - 1)) for (c in 2:(nc - 1)) {
      if (v[r, c] == 1 && k3m_code(v, r, c) %in% k3m_border_weights) {
        v[r, c] <- 0
        changed <- TRUE
      }
    }
    if (!changed) break
    pass <- pass + 1
    if (pass == max_iter) break
  }
  as_image(v, image)
}
