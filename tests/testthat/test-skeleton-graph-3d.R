# The skeleton graph of volumes: 26-connected, with a spacing per axis,
# against a slow reference built here from voxel adjacency alone.

graph_3d <- function(v, spacing = c(1, 1, 1), distance = NULL) {
  skeleton_graph(as_volume(v), distance = distance, spacing = spacing)
}

# The 26 offsets, and for each the shorter ways that drop a diagonal link:
# offsets that keep some, not all, of its non-zero steps.
offsets_3d <- local({
  o <- as.matrix(expand.grid(-1:1, -1:1, -1:1))
  unname(o[rowSums(abs(o)) > 0, ])
})
shorter_ways <- function(o) {
  keep <- apply(offsets_3d, 1, function(e) all(e == 0 | e == o) && any(e != o))
  offsets_3d[keep, , drop = FALSE]
}

# Links, classes and the graph of a volume from the rules read literally:
# every pair of 26-neighbours is linked unless a skeleton voxel lies on a
# shorter way between them; 2 x 2 squares in a plane of two axes are
# junction voxels; nodes are junction clusters, end and isolated voxels,
# and branches are the chains of path voxels between them.
skeleton_graph_reference <- function(v, spacing = c(1, 1, 1)) {
  d <- dim(v)
  on <- v != 0
  at <- function(m) {
    inside <- m[, 1] >= 1 & m[, 1] <= d[1] & m[, 2] >= 1 & m[, 2] <= d[2] &
      m[, 3] >= 1 & m[, 3] <= d[3]
    out <- logical(nrow(m))
    out[inside] <- on[m[inside, , drop = FALSE]]
    out
  }
  index <- function(m) m[, 1] + d[1] * ((m[, 2] - 1) + d[2] * (m[, 3] - 1))
  voxels <- which(on, arr.ind = TRUE)
  n <- nrow(voxels)
  ids <- index(voxels)
  edges <- NULL
  for (k in seq_len(nrow(offsets_3d))) {
    o <- offsets_3d[k, ]
    if (o[which(o != 0)[1]] < 0) next  # each pair once
    q <- sweep(voxels, 2, o, "+")
    ok <- at(q)
    for (j in seq_len(nrow(shorter_ways(o)))) {
      ok <- ok & !at(sweep(voxels, 2, shorter_ways(o)[j, ], "+"))
    }
    if (any(ok)) {
      edges <- rbind(edges, cbind(ids[ok], index(q[ok, , drop = FALSE]),
                                  sqrt(sum((o * spacing)^2))))
    }
  }
  if (is.null(edges)) edges <- matrix(0, 0, 3)
  local_id <- match(c(edges[, 1], edges[, 2]), ids)
  degree <- tabulate(local_id, n)
  square <- logical(n)
  for (axes in list(c(1, 2), c(1, 3), c(2, 3))) {
    for (a in c(-1, 1)) for (b in c(-1, 1)) {
      ea <- eb <- c(0, 0, 0)
      ea[axes[1]] <- a
      eb[axes[2]] <- b
      square <- square | (at(sweep(voxels, 2, ea, "+")) & at(sweep(voxels, 2, eb, "+")) &
                            at(sweep(voxels, 2, ea + eb, "+")))
    }
  }
  cls <- ifelse(square, 3L, c(4L, 1L, 2L, rep(3L, 30))[degree + 1])
  classes <- array(0L, d)
  classes[ids] <- cls

  g <- igraph::make_empty_graph(n, directed = FALSE)
  g <- igraph::add_edges(g, rbind(match(edges[, 1], ids), match(edges[, 2], ids)),
                         weight = edges[, 3])
  # Nodes: named by their first voxel; junction voxels joined by links.
  node_of <- rep(NA_real_, n)
  junction <- which(cls == 3)
  if (length(junction) > 0) {
    parts <- igraph::components(igraph::induced_subgraph(g, junction))$membership
    node_of[junction] <- ave(ids[junction], parts, FUN = min)
  }
  node_of[cls %in% c(1L, 4L)] <- ids[cls %in% c(1L, 4L)]
  path <- which(cls == 2)
  branches <- data.frame(a = numeric(0), b = numeric(0), pixels = numeric(0),
                         length = numeric(0), cycle = logical(0))
  el <- igraph::as_edgelist(g, names = FALSE)
  w <- igraph::E(g)$weight
  if (length(path) > 0) {
    parts <- igraph::components(igraph::induced_subgraph(g, path))$membership
    for (p in unique(parts)) {
      members <- path[parts == p]
      inner <- el[, 1] %in% members & el[, 2] %in% members
      outer <- xor(el[, 1] %in% members, el[, 2] %in% members)
      ends <- ifelse(el[outer, 1] %in% members, el[outer, 2], el[outer, 1])
      if (length(ends) == 0) {  # a ring without a node
        node <- min(ids[members])
        node_of[match(node, ids)] <- node
        branches[nrow(branches) + 1, ] <- list(node, node, length(members), sum(w[inner]), TRUE)
      } else {
        branches[nrow(branches) + 1, ] <- list(min(node_of[ends]), max(node_of[ends]),
                                               length(members) + length(unique(ends)),
                                               sum(w[inner]) + sum(w[outer]), FALSE)
      }
    }
  }
  # Links between two nodes, but not inside a junction.
  direct <- which(!(el[, 1] %in% path) & !(el[, 2] %in% path))
  for (e in direct) {
    a <- node_of[el[e, 1]]
    b <- node_of[el[e, 2]]
    if (a != b) branches[nrow(branches) + 1, ] <- list(min(a, b), max(a, b), 2, w[e], FALSE)
  }
  node_ids <- sort(unique(node_of[!is.na(node_of)]))
  members <- lapply(node_ids, function(id) which(node_of == id & cls != 2 | ids == id))
  anchor <- vapply(members, function(m) {
    # The voxel nearest the centroid, first in column-major order on a tie,
    # in exact integers: n^2 times the squared distance.
    xyz <- voxels[m, , drop = FALSE]
    dist <- rowSums(sweep(length(m) * xyz, 2, colSums(xyz))^2)
    min(ids[m][dist == min(dist)])
  }, numeric(1))
  type <- vapply(seq_along(node_ids), function(i) {
    c0 <- cls[members[[i]][1]]
    if (c0 == 3) "junction" else if (c0 == 1) "end" else if (c0 == 4) "isolated" else "cycle"
  }, "")
  node_degree <- vapply(node_ids, function(id) sum(branches$a == id) + sum(branches$b == id), 0)
  list(classes = classes, node_of = setNames(node_of, ids),
       nodes = data.frame(id = node_ids, anchor = anchor, type = type,
                          pixels = lengths(members), degree = node_degree),
       branches = branches)
}

# The compiled graph in the reference's terms: nodes by their first voxel,
# branches as sorted end nodes, pixels and length.
graph_in_reference_terms <- function(graph, v, reference) {
  d <- dim(v)
  index <- function(r, c, s) r + d[1] * ((c - 1) + d[2] * (s - 1))
  node_id <- reference$node_of[as.character(index(graph$nodes$row, graph$nodes$col,
                                                  graph$nodes$slice))]
  b <- graph$branches
  from <- node_id[b$from]
  to <- node_id[b$to]
  list(nodes = data.frame(id = unname(node_id),
                          anchor = index(graph$nodes$row, graph$nodes$col, graph$nodes$slice),
                          type = as.character(graph$nodes$type), pixels = graph$nodes$pixels,
                          degree = graph$nodes$degree),
       branches = data.frame(a = pmin(from, to), b = pmax(from, to), pixels = b$pixels,
                             length = b$length))
}

branch_keys <- function(b) {
  sort(sprintf("%.0f-%.0f-%.0f-%.9f", b$a, b$b, b$pixels, b$length))
}

expect_graph_matches_reference <- function(v, spacing = c(1, 1, 1)) {
  reference <- skeleton_graph_reference(v, spacing)
  graph <- graph_3d(v, spacing = spacing)
  expect_identical(unclass(skeleton_classify(as_volume(v))), reference$classes,
                   ignore_attr = "spacing")
  mine <- graph_in_reference_terms(graph, v, reference)
  ref_nodes <- reference$nodes[order(reference$nodes$id), ]
  my_nodes <- mine$nodes[order(mine$nodes$id), ]
  rownames(ref_nodes) <- rownames(my_nodes) <- NULL
  expect_equal(my_nodes, ref_nodes)
  expect_identical(branch_keys(mine$branches), branch_keys(reference$branches))
  invisible(list(graph = graph, reference = reference))
}

# Random 26-connected trees (with loops where walks cross): walks of
# random 26-steps from a few seeds, kept inside the volume.
random_walk_volume <- function(d, walks, steps) {
  v <- array(0L, d)
  p <- pmax(1, round(d / 2))
  for (w in seq_len(walks)) {
    if (w > 1) p <- which(v == 1L, arr.ind = TRUE)[sample(sum(v), 1), ]
    for (s in seq_len(steps)) {
      v[p[1], p[2], p[3]] <- 1L
      p <- pmin(pmax(p + offsets_3d[sample(26, 1), ], 1), d)
    }
  }
  v
}

test_that("skeleton_graph() measures straight and diagonal lines in a volume by hand", {
  spacing <- c(0.5, 2, 3)
  # Each line of 5 voxels: its axes, and the length of one step.
  cases <- list(
    rows = list(c(1, 0, 0), 0.5), cols = list(c(0, 1, 0), 2), slices = list(c(0, 0, 1), 3),
    row_col = list(c(1, 1, 0), sqrt(0.25 + 4)), row_slice = list(c(1, 0, 1), sqrt(0.25 + 9)),
    col_slice = list(c(0, 1, 1), sqrt(4 + 9)), corner = list(c(1, 1, 1), sqrt(0.25 + 4 + 9)),
    back_corner = list(c(1, -1, 1), sqrt(0.25 + 4 + 9)))
  for (name in names(cases)) {
    v <- array(0L, c(6, 6, 6))
    o <- cases[[name]][[1]]
    for (i in 0:4) v[2 + i * o[1], 2 + 4 * (o[2] < 0) + i * o[2], 2 + i * o[3]] <- 1L
    g <- graph_3d(v, spacing)
    b <- g$branches
    expect_identical(nrow(b), 1L, label = name)
    expect_equal(b$length, 4 * cases[[name]][[2]], label = name)
    expect_equal(b$euclidean_distance, 4 * cases[[name]][[2]], label = name)
    expect_identical(b$pixels, 5, label = name)
    expect_identical(as.character(g$nodes$type), c("end", "end"), label = name)
    expect_identical(g$paths$z, (g$paths$slice - 1) * 3, label = name)
    expect_identical(skeleton_summary(g)$longest_path, b$length, label = name)
  }
})

test_that("skeleton_graph() gives a cross of the three axes one junction of degree 6", {
  v <- array(0L, c(7, 7, 7))
  v[4, 4, ] <- 1L
  v[4, , 4] <- 1L
  v[, 4, 4] <- 1L
  g <- graph_3d(v, c(1, 2, 3))
  expect_identical(g$nodes[g$nodes$type == "junction", c("row", "col", "slice", "degree")],
                   data.frame(row = 4L, col = 4L, slice = 4L, degree = 6), ignore_attr = TRUE)
  expect_setequal(g$branches$length, rep(c(3, 6, 9), each = 2))
  s <- skeleton_summary(g)
  expect_identical(unlist(s[c("branches", "end_points", "junctions", "triple_points",
                              "quadruple_points")]),
                   c(branches = 6, end_points = 6, junctions = 1, triple_points = 0,
                     quadruple_points = 0))
  expect_identical(s$longest_path, 18)
  expect_identical(s$pixels, 19)
  expect_identical(skeleton_summary(as_volume(v, c(1, 2, 3))), s)
  expect_output(print(g), "7 nodes, 6 branches, 1 skeleton, voxel 1 x 2 x 3")
  expect_graph_matches_reference(v, c(1, 2, 3))
})

test_that("skeleton_graph() makes a ring in a tilted plane one cycle", {
  # A diamond of diagonal steps in the plane of columns and slices.
  v <- array(0L, c(3, 7, 7))
  ring <- rbind(c(1, 3), c(2, 2), c(3, 1), c(4, 2), c(5, 3), c(4, 4), c(3, 5), c(2, 4)) + 1
  v[cbind(2, ring)] <- 1L
  g <- graph_3d(v, c(1, 2, 3))
  expect_identical(as.character(g$nodes$type), "cycle")
  expect_identical(as.character(g$branches$type), "cycle")
  expect_equal(g$branches$length, 8 * sqrt(13))
  expect_identical(g$branches$pixels, 8)
  expect_identical(g$branches$euclidean_distance, 0)
  expect_graph_matches_reference(v, c(1, 2, 3))
})

test_that("skeleton_graph() merges a cube of junction voxels into one junction", {
  v <- array(0L, c(8, 8, 8))
  v[4:5, 4:5, 4:5] <- 1L
  v[1:3, 4, 4] <- 1L
  v[6:8, 5, 5] <- 1L
  v[4, 4, 1:3] <- 1L
  g <- graph_3d(v)
  j <- g$nodes[g$nodes$type == "junction", ]
  expect_identical(nrow(j), 1L)
  expect_identical(j$pixels, 8)
  expect_identical(j$degree, 3)
  expect_identical(skeleton_summary(g)$triple_points, 1)
  expect_graph_matches_reference(v)
})

test_that("skeleton_graph() agrees with the voxel-adjacency reference on random walks", {
  skip_if_not_installed("igraph")
  set.seed(30)
  for (case in 1:40) {
    d <- sample(3:9, 3, replace = TRUE)
    # Every fourth volume scattered voxels: isolated points, squares, cubes.
    v <- if (case %% 4 == 0) {
      array(rbinom(prod(d), 1, 0.25), d)
    } else {
      random_walk_volume(d, walks = sample(1:4, 1), steps = sample(3:30, 1))
    }
    spacing <- sample(c(1, 0.5, 2.5), 3, replace = TRUE)
    expect_graph_matches_reference(v, spacing)
  }
})

test_that("skeleton_summary() of a volume counts as the reference graph does", {
  skip_if_not_installed("igraph")
  set.seed(31)
  for (case in 1:15) {
    v <- random_walk_volume(c(8, 7, 6), walks = 3, steps = 15)
    spacing <- c(1, 1.5, 0.75)
    checked <- expect_graph_matches_reference(v, spacing)
    g <- checked$graph
    s <- skeleton_summary(g)
    ref <- checked$reference
    nodes <- ref$nodes
    branches <- ref$branches
    expect_equal(sum(s$branches), nrow(branches))
    expect_equal(sum(s$end_points), sum(nodes$type == "end"))
    expect_equal(sum(s$junctions), sum(nodes$type == "junction"))
    expect_equal(sum(s$triple_points), sum(nodes$type == "junction" & nodes$degree == 3))
    expect_equal(sum(s$quadruple_points), sum(nodes$type == "junction" & nodes$degree == 4))
    expect_equal(sum(s$pixels), sum(v))
    expect_equal(sum(s$total_length), sum(branches$length))
    # The longest shortest path over the reference's node graph.
    ng <- igraph::graph_from_data_frame(
      data.frame(from = as.character(branches$a), to = as.character(branches$b),
                 weight = branches$length),
      directed = FALSE, vertices = data.frame(name = as.character(nodes$id)))
    dist <- igraph::distances(ng)
    expect_equal(max(s$longest_path), max(dist[is.finite(dist)]))
  }
})

test_that("skeleton_graph() of a volume of one slice is the matrix's graph", {
  skeleton <- thin(vessels)
  flat <- skeleton_graph(skeleton, spacing = c(0.5, 2))
  v <- as_volume(skeleton)
  vol <- skeleton_graph(v, spacing = c(0.5, 2, 7))
  expect_identical(vol$nodes$slice, rep(1L, nrow(vol$nodes)))
  expect_identical(vol$nodes[names(flat$nodes)], flat$nodes)
  expect_identical(vol$branches[names(flat$branches)], flat$branches)
  expect_identical(vol$paths[names(flat$paths)], flat$paths)
  expect_true(all(vol$branches$from_slice == 1L & vol$branches$to_slice == 1L))
  expect_identical(vol$paths$z, rep(0, nrow(vol$paths)))
  expect_identical(skeleton_classify(v)[, , 1], unname(skeleton_classify(skeleton)))
  expect_identical(skeleton_summary(vol)[names(skeleton_summary(flat))],
                   skeleton_summary(flat))
})

test_that("skeleton_graph() reads raw, logical, integer and double volumes alike", {
  set.seed(32)
  v <- random_walk_volume(c(9, 8, 7), walks = 3, steps = 25)
  spacing <- c(0.5, 1, 2)
  g <- skeleton_graph(as_volume(v, spacing))
  expect_identical(g$spacing, c(row = 0.5, col = 1, slice = 2))
  for (x in list(array(as.raw(v), dim(v)), v == 1L, array(as.double(v), dim(v)))) {
    expect_identical(skeleton_graph(as_volume(x, spacing)), g)
  }
  expect_identical(skeleton_classify(as_volume(array(as.raw(v), dim(v)), spacing)),
                   skeleton_classify(as_volume(v, spacing)))
  expect_identical(attr(skeleton_classify(as_volume(v, spacing)), "spacing"), spacing)
})

test_that("skeleton_graph() takes a volume's widths from a 3-D distance map", {
  set.seed(33)
  v <- random_walk_volume(c(8, 8, 8), walks = 3, steps = 20)
  distance <- array(runif(length(v)), dim(v))
  g <- graph_3d(v, c(1, 2, 3), distance = distance)
  voxel <- cbind(g$paths$row, g$paths$col, g$paths$slice)
  value <- distance[voxel]
  # A loop's path ends on the voxel it left: that voxel counts once.
  last <- !duplicated(g$paths$branch, fromLast = TRUE)
  ring_end <- last & g$branches$from_row[g$paths$branch] == g$paths$row &
    g$branches$from_col[g$paths$branch] == g$paths$col &
    g$branches$from_slice[g$paths$branch] == g$paths$slice & g$paths$step > 1
  keep <- !ring_end
  by_branch <- split(value[keep], g$paths$branch[keep])
  expect_equal(g$branches$mean_distance, unname(vapply(by_branch, mean, 0)))
  expect_identical(g$branches$min_distance, unname(vapply(by_branch, min, 0)))
  expect_identical(g$branches$max_distance, unname(vapply(by_branch, max, 0)))
  expect_identical(g$paths$z, (g$paths$slice - 1) * 3)
  expect_error(graph_3d(v, distance = distance[, , 1:7]), class = "vasko_error_argument")
  expect_error(graph_3d(v, distance = matrix(0, 8, 8)), class = "vasko_error_argument")
})

test_that("skeleton_prune() removes a volume's short spurs whole and keeps its storage", {
  v <- array(0L, c(9, 9, 9))
  v[5, 1:9, 5] <- 1L
  v[6, 5, 6] <- v[7, 5, 7] <- 1L  # a spur of two diagonal steps
  v[5, 5, 1:4] <- 1L  # a spur of four steps, 4 long
  raw <- as_volume(array(as.raw(v), dim(v)), c(1, 1, 1))
  pruned <- skeleton_prune(raw, min_length = 3)
  expect_true(is.raw(pruned))
  expect_s3_class(pruned, "vasko_volume")
  expected <- v
  expected[6:7, 5, 6:7] <- 0L
  expect_identical(as.integer(pruned), c(expected))
  # In units: a diagonal step of rows and slices is sqrt(16 + 0.25) long,
  # a step along slices 0.5.
  expected <- v
  expected[5, 5, 1:4] <- 0L
  expect_identical(as.integer(skeleton_prune(raw, 3, spacing = c(4, 1, 0.5))), c(expected))
  expect_identical(skeleton_prune(as_volume(v, c(4, 1, 0.5)), 3),
                   as_volume(array(expected, dim(v)), c(4, 1, 0.5)))
})

test_that("skeleton_igraph() and skeleton_points() of a volume carry slices", {
  skip_if_not_installed("igraph")
  v <- array(0L, c(7, 7, 7))
  v[4, 4, ] <- 1L
  v[4, , 4] <- 1L
  v[, 4, 4] <- 1L
  g <- graph_3d(v)
  ig <- skeleton_igraph(g)
  expect_identical(igraph::V(ig)$slice, g$nodes$slice)
  expect_identical(as.numeric(igraph::degree(ig)), g$nodes$degree)
  points <- skeleton_points(as_volume(v))
  expect_named(points, c("row", "col", "slice", "type", "pixels"))
  expect_identical(nrow(points), 7L)
})

test_that("skeleton graph functions read 0/255 volumes and refuse what a volume cannot take", {
  set.seed(35)
  w <- random_walk_volume(c(6, 7, 8), walks = 2, steps = 20)
  g <- skeleton_graph(as_volume(w))
  for (x in list(array(as.raw(255L * w), dim(w)), 255L * w)) {
    expect_identical(skeleton_graph(as_volume(x)), g)
    expect_identical(as.integer(skeleton_prune(as_volume(x), 2)),
                     as.integer(skeleton_prune(as_volume(w), 2)))
  }
  na <- w
  na[1] <- NA
  expect_error(skeleton_graph(as_volume(na)), class = "vasko_error_image")
  expect_error(skeleton_classify(as_volume(2L * w)), class = "vasko_error_image")
  v <- as_volume(array(1L, c(3, 1, 5)))
  expect_error(skeleton_graph(v, spacing = c(1, 2)), class = "vasko_error_spacing")
  expect_error(skeleton_prune(v, 1, spacing = c(1, 2)), class = "vasko_error_spacing")
  expect_error(skeleton_lines(v), class = "vasko_error_image")
  expect_error(skeleton_lines(skeleton_graph(v)), class = "vasko_error_image")
  expect_error(skeleton_summary(skeleton_graph(v), spacing = 1), class = "vasko_error")
})

test_that("plot_skeleton() draws a volume as its projection along the slices", {
  set.seed(34)
  v <- random_walk_volume(c(12, 10, 9), walks = 4, steps = 30)
  v[1, 1, 1] <- 1L
  v[12, 10, 9] <- 1L  # isolated voxels
  classes <- unclass(skeleton_classify(as_volume(v)))
  # Junction over isolated over path or end over background.
  rank <- c(0, 1, 1, 3, 2)
  shown <- apply(classes, c(1, 2), function(k) k[which.max(rank[k + 1] * 10 + k)])
  projected <- vasko:::skeleton_class_projection_cpp(v)
  expect_identical(rank[projected + 1], rank[shown + 1])
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  image <- as_volume(pmax(v, array(rbinom(length(v), 1, 0.3), dim(v))))
  drawn <- plot_skeleton(as_volume(v), image, lwd = 1)
  expect_identical(drawn, skeleton_graph(as_volume(v)))
  expect_error(plot_skeleton(as_volume(v), image[, , 1:8]), class = "vasko_error_argument")
})

test_that("skeleton_graph() of a volume does not depend on the order of its axes or their direction", {
  set.seed(36)
  shape_of <- function(g) {
    list(nodes = sort(paste(g$nodes$type, g$nodes$pixels, g$nodes$degree)),
         branches = sort(paste(g$branches$type, g$branches$pixels)),
         lengths = sort(g$branches$length))
  }
  for (case in 1:10) {
    v <- random_walk_volume(sample(5:9, 3, replace = TRUE), walks = 3, steps = 25)
    spacing <- c(0.5, 1, 3)
    perm <- sample(3)
    turned <- aperm(v, perm)
    for (axis in which(runif(3) < 0.5)) {
      turned <- turned[if (axis == 1) rev(seq_len(dim(turned)[1])) else TRUE,
                       if (axis == 2) rev(seq_len(dim(turned)[2])) else TRUE,
                       if (axis == 3) rev(seq_len(dim(turned)[3])) else TRUE, drop = FALSE]
    }
    a <- shape_of(graph_3d(v, spacing))
    b <- shape_of(graph_3d(turned, spacing[perm]))
    expect_identical(b$nodes, a$nodes)
    expect_identical(b$branches, a$branches)
    expect_equal(b$lengths, a$lengths)
  }
})

test_that("the volume skeleton routines survive hostile arguments in every position", {
  v <- array(c(1L, 0L, 1L, 1L), c(3, 2, 2))
  routines <- list(
    skeleton_classes_3d = list(v),
    skeleton_class_projection = list(v),
    skeleton_graph_3d = list(v, array(0.5, dim(v)), c(1, 2, 3), TRUE),
    prune_skeleton_3d = list(v, 2, 3L, 1L, c(1, 2, 3))
  )
  hostile <- list(
    NULL, list(), list(1L), "26", character(0), c(1, 2), NA, NaN, -Inf, TRUE, 2^31,
    as.raw(1), 1i, factor("a"), data.frame(a = 1), array("1", c(2, 2, 2)),
    array(1i, c(2, 2, 2)), array(as.raw(c(0, 255)), c(2, 2, 2)), array(NA, c(2, 2, 2)),
    array(NA_real_, c(3, 2, 2)), array(1L, c(2, 2, 2, 1)), array(1L, 3), matrix(1L, 0, 0),
    array(0L, c(0, 2, 2)), matrix(c(1, 0, 1, 1), 2), structure(1:8, dim = c(2L, 2L, 2L), class = "foo"),
    quote(x), sum
  )
  for (name in names(routines)) {
    routine <- get(paste0(name, "_cpp"), envir = asNamespace("vasko"))
    good <- routines[[name]]
    for (position in seq_along(good)) {
      for (value in hostile) {
        args <- good
        args[position] <- list(value)
        before <- lapply(args, serialize, NULL)
        outcome <- tryCatch(list(value = suppressWarnings(do.call(routine, args, quote = TRUE))),
                            error = function(e) list(error = e))
        expect_identical(lapply(args, serialize, NULL), before)
        if (is.null(outcome$error)) {
          shape <- dim(args[[1]])
          result <- outcome$value
          ok <- switch(name,
            skeleton_graph_3d = is.list(result) && all(c("nodes", "branches", "paths") %in% names(result)),
            skeleton_class_projection = identical(dim(result), shape[1:2]) && is.integer(result),
            identical(dim(result), shape) && typeof(result) %in% c(typeof(args[[1]]), "integer"))
          expect_true(ok, label = paste(name, position))
        } else {
          expect_s3_class(outcome$error, "C++Error")
        }
      }
    }
  }
})
