# Slow references and fixtures for the skeleton analysis tests.

# Direction k (1-based) is P(k + 1): clockwise from north.
direction_dr <- c(-1, -1, 0, 1, 1, 1, 0, -1)
direction_dc <- c(0, 1, 1, 1, 0, -1, -1, -1)

# Skeleton membership of (r, c), FALSE outside the image.
on_skeleton <- function(img, r, c) {
  r >= 1 && r <= nrow(img) && c >= 1 && c <= ncol(img) && (is.na(img[r, c]) || img[r, c] != 0)
}

# The linked directions of the pixel (r, c): its 8 neighbours on the
# skeleton, less each diagonal that has a skeleton pixel beside it.
linked_directions <- function(img, r, c) {
  near <- vapply(1:8, function(k) on_skeleton(img, r + direction_dr[k], c + direction_dc[k]), logical(1))
  beside <- function(k) near[(k - 2) %% 8 + 1] || near[k %% 8 + 1]
  which(vapply(1:8, function(k) near[k] && !(k %% 2 == 0 && beside(k)), logical(1)))
}

# Class codes written out literally: 0 background, 1 end, 2 path,
# 3 junction, 4 isolated.
skeleton_classes_reference <- function(img) {
  out <- matrix(0L, nrow(img), ncol(img))
  for (r in seq_len(nrow(img))) for (c in seq_len(ncol(img))) {
    if (!on_skeleton(img, r, c)) next
    block <- FALSE
    for (dr in c(-1, 1)) for (dc in c(-1, 1)) {
      if (on_skeleton(img, r + dr, c) && on_skeleton(img, r, c + dc) && on_skeleton(img, r + dr, c + dc)) block <- TRUE
    }
    degree <- length(linked_directions(img, r, c))
    out[r, c] <- if (block || degree >= 3) 3L else c(4L, 1L, 2L)[degree + 1]
  }
  out
}

# Every link once, as a data frame of the two pixels' (row, col) and the
# step length.
skeleton_links_reference <- function(img) {
  links <- list()
  for (r in seq_len(nrow(img))) for (c in seq_len(ncol(img))) {
    if (!on_skeleton(img, r, c)) next
    for (k in linked_directions(img, r, c)) {
      r2 <- r + direction_dr[k]; c2 <- c + direction_dc[k]
      if ((c2 - 1) * nrow(img) + r2 < (c - 1) * nrow(img) + r) next
      links[[length(links) + 1]] <- data.frame(r1 = r, c1 = c, r2 = r2, c2 = c2,
                                               step = if (k %% 2 == 0) sqrt(2) else 1)
    }
  }
  do.call(rbind, c(list(data.frame(r1 = integer(0), c1 = integer(0), r2 = integer(0),
                                   c2 = integer(0), step = numeric(0))), links))
}

# The number of 8-connected components of the skeleton.
component_count <- function(img) {
  label <- matrix(0L, nrow(img), ncol(img))
  count <- 0L
  for (r in seq_len(nrow(img))) for (c in seq_len(ncol(img))) {
    if (!on_skeleton(img, r, c) || label[r, c] != 0L) next
    count <- count + 1L
    stack <- list(c(r, c)); label[r, c] <- count
    while (length(stack) > 0) {
      p <- stack[[length(stack)]]; stack[[length(stack)]] <- NULL
      for (k in 1:8) {
        q <- p + c(direction_dr[k], direction_dc[k])
        if (on_skeleton(img, q[1], q[2]) && label[q[1], q[2]] == 0L) {
          label[q[1], q[2]] <- count
          stack[[length(stack) + 1]] <- q
        }
      }
    }
  }
  count
}

# Skeletons to run properties on: random shapes thinned by every method
# that is implemented, their medial axis once it is, and the raw shapes
# (any 0/1 matrix is a valid input).
random_skeleton <- function(nrow, ncol) {
  img <- random_image(nrow, ncol, sample(c("noise", "blobs", "bars"), 1))
  makers <- c(available_skeletonizers(), "raw")
  switch(sample(makers, 1),
    raw = img,
    medial_axis = medial_axis(img)$skeleton,
    thin(img, sample(setdiff(makers, c("raw", "medial_axis")), 1))
  )
}

# Thinning methods that are already implemented, and "medial_axis" when it is.
available_skeletonizers <- function() {
  probe <- image_rows(c(0, 0, 0, 0), c(0, 1, 1, 0), c(0, 1, 1, 0), c(0, 0, 0, 0))
  works <- function(f) !inherits(tryCatch(f(), error = function(e) e), "error")
  methods <- Filter(function(m) works(function() thin(probe, m)), thinning_methods())
  if (works(function() medial_axis(probe))) methods <- c(methods, "medial_axis")
  methods
}

# Expected branch rows: lengths written as axial and diagonal step counts.
branch_rows <- function(from, to, type, axial, diagonal, pixels) {
  data.frame(from = as.numeric(from), to = as.numeric(to),
             type = factor(type, levels = c("end-end", "end-junction", "junction-junction", "cycle")),
             length = axial + diagonal * sqrt(2), pixels = as.numeric(pixels))
}

node_rows <- function(row, col, type, pixels, degree) {
  data.frame(row = as.integer(row), col = as.integer(col),
             type = factor(type, levels = c("end", "junction", "isolated", "cycle")),
             pixels = as.numeric(pixels), degree = as.numeric(degree))
}

# Hand-drawn skeletons, rows of the image top first, each with its pixel
# classes drawn beside it: 0 background, 1 end, 2 path, 3 junction,
# 4 isolated. The classes are worked out by hand from the rules of
# skeleton_classify() and checked against skeleton_classes_reference().
# The graph tests take the images.
skeleton_fixtures <- list(
  line = list(
    image_rows(c(0, 0, 0, 0, 0), c(0, 1, 1, 1, 0), c(0, 0, 0, 0, 0)),
    image_rows(c(0, 0, 0, 0, 0), c(0, 1, 2, 1, 0), c(0, 0, 0, 0, 0))),
  single_pixel = list(matrix(1L, 1, 1), matrix(4L, 1, 1)),
  y = list(
    image_rows(c(1, 0, 0, 0, 1), c(0, 1, 0, 1, 0), c(0, 0, 1, 0, 0), c(0, 0, 1, 0, 0)),
    image_rows(c(1, 0, 0, 0, 1), c(0, 2, 0, 2, 0), c(0, 0, 3, 0, 0), c(0, 0, 1, 0, 0))),
  t = list(
    image_rows(c(1, 1, 1, 1, 1), c(0, 0, 1, 0, 0), c(0, 0, 1, 0, 0)),
    image_rows(c(1, 2, 3, 2, 1), c(0, 0, 2, 0, 0), c(0, 0, 1, 0, 0))),
  cross = list(
    image_rows(c(0, 0, 1, 0, 0), c(0, 0, 1, 0, 0), c(1, 1, 1, 1, 1), c(0, 0, 1, 0, 0), c(0, 0, 1, 0, 0)),
    image_rows(c(0, 0, 1, 0, 0), c(0, 0, 2, 0, 0), c(1, 2, 3, 2, 1), c(0, 0, 2, 0, 0), c(0, 0, 1, 0, 0))),
  diagonal_cross = list(
    image_rows(c(1, 0, 1), c(0, 1, 0), c(1, 0, 1)),
    image_rows(c(1, 0, 1), c(0, 3, 0), c(1, 0, 1))),
  loop = list(
    image_rows(c(0, 1, 1, 0), c(1, 0, 0, 1), c(1, 0, 0, 1), c(0, 1, 1, 0)),
    image_rows(c(0, 2, 2, 0), c(2, 0, 0, 2), c(2, 0, 0, 2), c(0, 2, 2, 0))),
  # The diagonal from (3, 4) to (2, 5) is not a link: (2, 4) lies beside it.
  loop_with_tail = list(
    image_rows(c(0, 1, 1, 0, 0, 0), c(1, 0, 0, 1, 1, 1), c(1, 0, 0, 1, 0, 0), c(0, 1, 1, 0, 0, 0)),
    image_rows(c(0, 2, 2, 0, 0, 0), c(2, 0, 0, 3, 2, 1), c(2, 0, 0, 2, 0, 0), c(0, 2, 2, 0, 0, 0))),
  two_components = list(
    image_rows(c(1, 1, 1, 0, 0), c(0, 0, 0, 0, 1)),
    image_rows(c(1, 2, 1, 0, 0), c(0, 0, 0, 0, 4))),
  junction_cluster = list(
    image_rows(c(1, 0, 0, 0, 0, 1), c(0, 1, 0, 0, 1, 0), c(0, 0, 1, 1, 0, 0), c(0, 1, 0, 0, 1, 0), c(1, 0, 0, 0, 0, 1)),
    image_rows(c(1, 0, 0, 0, 0, 1), c(0, 2, 0, 0, 2, 0), c(0, 0, 3, 3, 0, 0), c(0, 2, 0, 0, 2, 0), c(1, 0, 0, 0, 0, 1))),
  # A staircase is a path, not a chain of junctions.
  staircase = list(
    image_rows(c(1, 1, 0, 0), c(0, 1, 1, 0), c(0, 0, 1, 1)),
    image_rows(c(1, 2, 0, 0), c(0, 2, 2, 0), c(0, 0, 2, 1))),
  block = list(matrix(1L, 2, 2), matrix(3L, 2, 2)),
  block_in_line = list(
    image_rows(c(0, 0, 1, 1, 0, 0), c(1, 1, 1, 1, 1, 1)),
    image_rows(c(0, 0, 3, 3, 0, 0), c(1, 2, 3, 3, 2, 1))),
  # Two blocks sharing a column, and odd values that count as skeleton.
  block_pair_odd_values = list(
    image_rows(c(2, 1, 0), c(NA, 1, 0), c(0, -1, 1)),
    image_rows(c(3, 3, 0), c(3, 3, 0), c(0, 2, 1)))
)

# The junction position written out: in each cluster of linked junction
# pixels, the pixel that minimises n^2 times the squared distance to the
# centroid, |n p - S|^2, in exact integers; the first in column-major order
# on a tie. One row per cluster, in the order of its first pixel.
junction_positions_reference <- function(img) {
  classes <- skeleton_classes_reference(img)
  junction <- which(classes == 3L, arr.ind = TRUE)
  key <- function(r, c) (c - 1) * nrow(img) + r
  cluster <- integer(0)
  cluster[key(junction[, 1], junction[, 2])] <- NA
  label <- 0L
  out <- data.frame(row = integer(0), col = integer(0))
  for (i in order(key(junction[, 1], junction[, 2]))) {
    start <- junction[i, ]
    if (!is.na(cluster[key(start[1], start[2])])) next
    label <- label + 1L
    members <- list(start)
    cluster[key(start[1], start[2])] <- label
    j <- 1
    while (j <= length(members)) {
      p <- members[[j]]
      for (k in linked_directions(img, p[1], p[2])) {
        q <- p + c(direction_dr[k], direction_dc[k])
        if (classes[q[1], q[2]] == 3L && is.na(cluster[key(q[1], q[2])])) {
          cluster[key(q[1], q[2])] <- label
          members[[length(members) + 1]] <- q
        }
      }
      j <- j + 1
    }
    m <- do.call(rbind, members)
    m <- m[order(key(m[, 1], m[, 2])), , drop = FALSE]
    n <- nrow(m)
    score <- (n * m[, 1] - sum(m[, 1]))^2 + (n * m[, 2] - sum(m[, 2]))^2
    best <- which.min(score)
    out[label, ] <- list(as.integer(m[best, 1]), as.integer(m[best, 2]))
  }
  out
}

# Links of a whole image at once, by shifting it: every 8-neighbour pair,
# less each diagonal pair with a skeleton pixel beside both. One row per
# link with the two pixels' offsets and the numbers of vertical,
# horizontal and diagonal steps (one of them 1).
skeleton_links_shifted <- function(img) {
  on <- is.na(img) | img != 0
  nr <- nrow(img); nc <- ncol(img)
  at <- function(dr, dc) {
    out <- matrix(FALSE, nr, nc)
    rows <- seq_len(nr) + dr; cols <- seq_len(nc) + dc
    keep_r <- rows >= 1 & rows <= nr; keep_c <- cols >= 1 & cols <= nc
    out[keep_r, keep_c] <- on[rows[keep_r], cols[keep_c]]
    out
  }
  steps <- list(c(0, 1), c(1, 0), c(1, 1), c(1, -1))
  links <- lapply(steps, function(s) {
    linked <- on & at(s[1], s[2])
    if (s[1] != 0 && s[2] != 0) linked <- linked & !at(s[1], 0) & !at(0, s[2])
    p <- which(linked, arr.ind = TRUE)
    data.frame(a = (p[, 2] - 1) * nr + p[, 1], b = (p[, 2] + s[2] - 1) * nr + p[, 1] + s[1],
               vertical = rep(as.numeric(s[2] == 0), nrow(p)),
               horizontal = rep(as.numeric(s[1] == 0), nrow(p)),
               diagonal = rep(as.numeric(s[1] != 0 && s[2] != 0), nrow(p)))
  })
  do.call(rbind, links)
}

# The longest shortest path of each skeleton on the pixel graph, by igraph:
# links weigh their length in units, links between two junction pixels
# nothing (a junction is one node), and the distances between node pixels
# are searched exhaustively. The distances between all nodes come along as
# the attribute "distances".
longest_paths_brute_force <- function(img, graph, spacing = c(1, 1)) {
  links <- skeleton_links_shifted(img)
  classes <- skeleton_classify(img)
  weight <- links$vertical * spacing[1] + links$horizontal * spacing[2] +
    links$diagonal * sqrt(sum(spacing^2))
  weight[classes[links$a] == 3L & classes[links$b] == 3L] <- 0
  pixels <- which(is.na(img) | img != 0)
  pixel_graph <- igraph::graph_from_data_frame(
    data.frame(from = as.character(links$a), to = as.character(links$b), weight = weight),
    directed = FALSE, vertices = data.frame(name = as.character(pixels)))
  nodes <- graph$nodes
  node_pixel <- as.character((nodes$col - 1) * nrow(img) + nodes$row)
  d <- igraph::distances(pixel_graph, v = node_pixel, to = node_pixel)
  longest <- vapply(seq_len(max(c(0, nodes$skeleton))), function(k) {
    in_k <- nodes$skeleton == k
    max(d[in_k, in_k])
  }, numeric(1))
  structure(longest, distances = unname(d))
}

# Cut from the skeleton of a thinned photo (which photo is not recorded);
# the tie is checked by junction_positions_reference() in exact integers.
# The smallest skeleton found in thinned photos whose junction has two
# pixels exactly equally near its centroid, (4, 5) and (5, 6), 13/25 away:
# a floating-point comparison of the squared distances picks the later one.
tied_junction <- image_rows(
  c(0, 0, 0, 0, 1, 0, 0, 0, 0),
  c(0, 0, 0, 0, 1, 0, 0, 0, 0),
  c(0, 0, 0, 0, 0, 1, 0, 0, 0),
  c(0, 0, 0, 0, 1, 0, 1, 0, 0),
  c(0, 0, 0, 1, 0, 1, 0, 0, 0),
  c(0, 0, 1, 0, 1, 1, 0, 0, 0),
  c(0, 1, 0, 0, 0, 0, 1, 0, 0),
  c(0, 0, 0, 0, 0, 0, 0, 1, 0),
  c(0, 0, 0, 0, 0, 0, 0, 0, 0)
)

# skeleton_summary() as it was written first, kept literally as the
# reference for the compiled summary: the longest shortest path by a search
# from every node that is not an end point, and the branch columns summed
# by splitting them per skeleton.
skeleton_summary_reference <- function(graph) {
  nodes <- graph$nodes
  branches <- graph$branches
  count <- if (nrow(nodes) > 0) max(nodes$skeleton) else 0
  per_node <- function(keep) as.numeric(tabulate(nodes$skeleton[keep], count))
  per_branch <- function(values, f, empty) {
    out <- vapply(split(values, factor(branches$skeleton, levels = seq_len(count))),
                  function(v) if (length(v) > 0) f(v) else empty, numeric(1))
    unname(out)
  }
  junction <- nodes$type == "junction"
  closed <- branches$from_row == branches$to_row & branches$from_col == branches$to_col
  inner_pixels <- branches$pixels - ifelse(closed, 1, 2)
  longest <- vasko:::longest_shortest_paths_cpp(branches$from, branches$to, branches$length,
                                                nodes$skeleton)
  totals <- per_branch(branches$length, sum, 0)
  per_node_pixels <- unname(vapply(split(nodes$pixels, factor(nodes$skeleton, levels = seq_len(count))),
                                   sum, numeric(1)))
  branch_count <- as.numeric(tabulate(branches$skeleton, count))
  data.frame(
    skeleton = as.numeric(seq_len(count)),
    branches = branch_count,
    end_points = per_node(nodes$type == "end"),
    junctions = per_node(junction),
    triple_points = per_node(junction & nodes$degree == 3),
    quadruple_points = per_node(junction & nodes$degree == 4),
    isolated_points = per_node(nodes$type == "isolated"),
    pixels = per_node_pixels + per_branch(inner_pixels, sum, 0),
    total_length = totals,
    mean_branch_length = ifelse(branch_count > 0, totals / branch_count, NA_real_),
    max_branch_length = per_branch(branches$length, max, NA_real_),
    longest_path = longest$length,
    longest_path_from = longest$from,
    longest_path_to = longest$to
  )
}

# Random graphs of the kind the longest path search sees, as branch ends,
# lengths and node skeletons: several components each, lengths drawn from a
# few sums of axial and diagonal steps in units (so that many paths tie),
# loops, parallel branches and end points hanging on a random core.
random_branch_graph <- function(components = sample(1:4, 1), spacing = c(1, 1)) {
  steps <- c(spacing, sqrt(sum(spacing^2)))
  from <- to <- length <- numeric(0)
  node_skeleton <- numeric(0)
  for (k in seq_len(components)) {
    core <- sample(c(1:12, 40), 1)
    first <- length(node_skeleton)
    # A random spanning tree, then extra branches and loops among the core,
    # then end points.
    ends <- sample(0:(core + 2), 1)
    ids <- first + seq_len(core + ends)
    node_skeleton <- c(node_skeleton, rep(k, core + ends))
    a <- integer(0); b <- integer(0)
    if (core > 1) for (i in 2:core) { a <- c(a, i); b <- c(b, sample(i - 1, 1)) }
    extra <- sample(0:(2 * core), 1)
    if (core == 1) extra <- max(extra, 1)
    a <- c(a, sample(core, extra, replace = TRUE)); b <- c(b, sample(core, extra, replace = TRUE))
    if (ends > 0) { a <- c(a, core + seq_len(ends)); b <- c(b, sample(core, ends, replace = TRUE)) }
    flip <- runif(length(a)) < 0.5
    from <- c(from, ids[ifelse(flip, a, b)]); to <- c(to, ids[ifelse(flip, b, a)])
    counts <- matrix(sample(0:3, 3 * length(a), replace = TRUE), ncol = 3)
    counts[rowSums(counts) == 0, 1] <- 1
    length <- c(length, as.vector(counts %*% steps))
  }
  list(from = from, to = to, length = length, node_skeleton = node_skeleton)
}
