# Literal references for the connected medial axis of a volume: a brute-force
# distance, a simple-voxel test by breadth-first search over the 27 cells,
# and the thinning written out voxel by voxel.

# The 27 cells of a 3 x 3 x 3 window as offsets, cell 14 the centre.
window_offsets <- as.matrix(expand.grid(dr = -1:1, dc = -1:1, ds = -1:1))

# Pairs of cells that touch: 26 (any), 6 (faces).
window_touching <- function(steps) {
  d <- as.matrix(dist(window_offsets, method = "manhattan"))
  m <- as.matrix(dist(window_offsets, method = "maximum"))
  if (steps == 26) m == 1 else d == 1
}
window_touch_26 <- window_touching(26)
window_touch_6 <- window_touching(6)

# Components of the cells `member` (logical, 27) under `touch`, each a set
# of cell indices.
window_components <- function(member, touch) {
  seen <- !member
  parts <- list()
  for (start in which(member)) {
    if (seen[start]) next
    part <- start; queue <- start; seen[start] <- TRUE
    while (length(queue) > 0) {
      here <- queue[1]; queue <- queue[-1]
      new <- which(touch[here, ] & !seen)
      seen[new] <- TRUE
      part <- c(part, new); queue <- c(queue, new)
    }
    parts[[length(parts) + 1]] <- part
  }
  parts
}

# Simple (26/6): one 26-component of foreground among the 26 neighbours, and
# one 6-component of background in the 18-neighbourhood that touches the
# centre by a face.
simple_voxel_reference <- function(w) {
  w <- as.vector(w)
  centre <- 14
  ring26 <- seq_len(27) != centre
  ring18 <- ring26 & rowSums(abs(window_offsets)) <= 2
  faces <- which(rowSums(abs(window_offsets)) == 1)
  fg <- w & ring26
  bg <- !w & ring18
  parts_fg <- window_components(fg, window_touch_26)
  parts_bg <- window_components(bg, window_touch_6)
  open <- vapply(parts_bg, function(p) any(p %in% faces), logical(1))
  length(parts_fg) == 1 && sum(open) == 1
}

# Squared distance of every voxel to the nearest background voxel, by brute
# force; 0 everywhere when there is no background.
brute_squared_distance_3d <- function(fg) {
  at <- arrayInd(seq_along(fg), dim(fg))
  bg <- at[!fg, , drop = FALSE]
  if (nrow(bg) == 0) return(array(0, dim(fg)))
  out <- vapply(seq_len(nrow(at)), function(i) {
    min((bg[, 1] - at[i, 1])^2 + (bg[, 2] - at[i, 2])^2 + (bg[, 3] - at[i, 3])^2)
  }, numeric(1))
  array(out, dim(fg))
}

# The connected medial axis, literally: order by squared distance, then
# background count among the 26 neighbours of the input (outside counts as
# background), then offset; delete each voxel in turn when it is simple and
# has at least two foreground neighbours; visit the voxels kept again, in the
# same order, until a pass deletes none.
medial_axis_3d_reference <- function(image) {
  fg <- array(is.na(image) | image != 0, dim = c(dim(image), 1)[1:3])
  d <- dim(fg)
  squared <- brute_squared_distance_3d(fg)
  padded <- array(FALSE, d + 2)
  padded[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] <- fg
  voxels <- which(fg)
  at <- arrayInd(voxels, d) + 1
  win <- function(i) padded[at[i, 1] + -1:1, at[i, 2] + -1:1, at[i, 3] + -1:1]
  background <- vapply(seq_along(voxels), function(i) 27L - sum(win(i)), integer(1))
  visit <- order(squared[voxels], background, voxels)
  repeat {
    kept <- integer(0)
    for (i in visit) {
      w <- win(i)
      if (sum(w) - 1 >= 2 && simple_voxel_reference(w)) {
        padded[at[i, 1], at[i, 2], at[i, 3]] <- FALSE
      } else {
        kept <- c(kept, i)
      }
    }
    if (length(kept) == length(visit)) break
    visit <- kept
  }
  array(padded[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] * 1L, dim(image))
}

# Voxels of a skeleton that could still go: simple, with two or more
# foreground neighbours (outside counts as background).
removable_voxels_3d <- function(skeleton) {
  s <- array(skeleton != 0, c(dim(skeleton), 1)[1:3])
  d <- dim(s)
  padded <- array(FALSE, d + 2)
  padded[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] <- s
  at <- arrayInd(which(s), d) + 1
  sum(vapply(seq_len(nrow(at)), function(i) {
    w <- padded[at[i, 1] + -1:1, at[i, 2] + -1:1, at[i, 3] + -1:1]
    sum(w) - 1 >= 2 && simple_voxel_reference(w)
  }, logical(1)))
}

# Topology of the foreground of a volume (outside is background): the
# 26-components, the cavities (6-components of the background that do not
# reach outside) and the Euler characteristic of the union of the closed
# voxel cubes, V - E + F - C.
topology_3d <- function(image) {
  fg <- array(image != 0, c(dim(image), 1)[1:3])
  d <- dim(fg)
  padded <- array(FALSE, d + 2)
  padded[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] <- fg
  p <- padded * 1L
  objects <- max(0L, vasko:::label_components_3d_cpp(p, 26L, 0L))
  cavities <- max(vasko:::label_components_3d_cpp(p, 6L, 1L)) - 1L
  n <- dim(p)
  # Cells of the cube complex on the grid of the padded volume: a vertex,
  # edge or face is present when any voxel around it is.
  any_of <- function(shifts) {
    out <- array(FALSE, n - 1)
    for (s in shifts) {
      out <- out | padded[(1:(n[1] - 1)) + s[1], (1:(n[2] - 1)) + s[2], (1:(n[3] - 1)) + s[3], drop = FALSE]
    }
    out
  }
  corners <- function(axes) {
    grid <- expand.grid(lapply(1:3, function(a) if (a %in% axes) 0:1 else 0L))
    lapply(seq_len(nrow(grid)), function(i) unlist(grid[i, ]))
  }
  vertices <- sum(any_of(corners(1:3)))
  edges <- sum(any_of(corners(2:3)), any_of(corners(c(1, 3))), any_of(corners(1:2)))
  faces <- sum(any_of(corners(1)), any_of(corners(2)), any_of(corners(3)))
  c(objects = objects, cavities = cavities, euler = vertices - edges + faces - sum(fg))
}

# A random volume: "noise" (independent voxels) or "blobs" (noise averaged
# over 3 x 3 x 3 windows and thresholded at the quantile that leaves that
# fraction of foreground: rounder objects, with tunnels and cavities).
random_volume_3d <- function(d, family = c("noise", "blobs"), foreground = stats::runif(1, 0.3, 0.9)) {
  family <- match.arg(family)
  noise <- array(stats::runif(prod(d)), d)
  if (family == "noise") return(array(as.integer(noise < foreground), d))
  padded <- array(0, d + 2)
  padded[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] <- noise
  mean <- array(0, d)
  for (i in 0:2) for (j in 0:2) for (k in 0:2) {
    mean <- mean + padded[1:d[1] + i, 1:d[2] + j, 1:d[3] + k, drop = FALSE]
  }
  array(as.integer(mean > stats::quantile(mean, 1 - foreground)), d)
}

# Shapes given by a predicate on the voxel indices (r, c, s).
shape_3d <- function(d, inside) {
  at <- arrayInd(seq_len(prod(d)), d)
  array(as.integer(inside(at[, 1], at[, 2], at[, 3])), d)
}

# Foreground neighbours (of 26) of each skeleton voxel.
neighbour_counts_3d <- function(skeleton) {
  d <- dim(skeleton)
  padded <- array(0L, d + 2)
  padded[2:(d[1] + 1), 2:(d[2] + 1), 2:(d[3] + 1)] <- skeleton
  at <- arrayInd(which(skeleton == 1L), d) + 1
  apply(at, 1, function(x) sum(padded[x[1] + -1:1, x[2] + -1:1, x[3] + -1:1]) - 1L)
}
