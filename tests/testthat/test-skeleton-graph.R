# The skeleton graph: hand-worked tables, then properties on random skeletons.

graph_fixture <- function(name) skeleton_fixtures[[name]][[1]]

test_that("skeleton_graph() gives the hand-worked branch tables", {
  cases <- list(
    line = branch_rows(1, 2, "end-end", 2, 0, 3),
    single_pixel = branch_rows(numeric(0), numeric(0), character(0), numeric(0), numeric(0), numeric(0)),
    y = branch_rows(c(1, 2, 2), c(2, 4, 3), "end-junction", c(0, 0, 1), c(2, 2, 0), c(3, 3, 2)),
    t = branch_rows(c(1, 2, 2), c(2, 4, 3), "end-junction", 2, 0, 3),
    cross = branch_rows(c(1, 2, 3, 3), c(3, 3, 5, 4), "end-junction", 2, 0, 3),
    diagonal_cross = branch_rows(c(1, 2, 3, 3), c(3, 3, 4, 5), "end-junction", 0, 1, 2),
    loop = branch_rows(1, 1, "cycle", 4, 4, 8),
    loop_with_tail = branch_rows(c(1, 1), c(2, 1), c("end-junction", "junction-junction"),
                                 c(2, 4), c(0, 4), c(3, 8)),
    two_components = branch_rows(1, 2, "end-end", 2, 0, 3),
    junction_cluster = branch_rows(c(1, 2, 3, 3), c(3, 3, 4, 5), "end-junction", 0, 2, 3),
    staircase = branch_rows(1, 2, "end-end", 5, 0, 6),
    block = branch_rows(numeric(0), numeric(0), character(0), numeric(0), numeric(0), numeric(0)),
    block_in_line = branch_rows(c(1, 2), c(2, 3), "end-junction", 2, 0, 3)
  )
  for (name in names(cases)) {
    branches <- skeleton_graph(graph_fixture(name))$branches
    expect_identical(branches[c("from", "to", "type", "length", "pixels")], cases[[name]], info = name)
    expect_identical(branches$branch, as.numeric(seq_len(nrow(branches))), info = name)
  }
})

test_that("skeleton_graph() gives the hand-worked node tables", {
  cases <- list(
    y = node_rows(c(1, 3, 4, 1), c(1, 3, 3, 5), c("end", "junction", "end", "end"), 1, c(1, 3, 1, 1)),
    loop = node_rows(2, 1, "cycle", 1, 2),
    loop_with_tail = node_rows(c(2, 2), c(4, 6), c("junction", "end"), 1, c(3, 1)),
    two_components = node_rows(c(1, 1, 2), c(1, 3, 5), c("end", "end", "isolated"), 1, c(1, 1, 0)),
    # The two junction pixels tie for the centroid: the first one stands for both.
    junction_cluster = node_rows(c(1, 5, 3, 1, 5), c(1, 1, 3, 6, 6), c("end", "end", "junction", "end", "end"),
                                 c(1, 1, 2, 1, 1), c(1, 1, 4, 1, 1)),
    block = node_rows(1, 1, "junction", 4, 0),
    block_in_line = node_rows(c(2, 1, 2), c(1, 3, 6), c("end", "junction", "end"), c(1, 4, 1), c(1, 2, 1))
  )
  for (name in names(cases)) {
    nodes <- skeleton_graph(graph_fixture(name))$nodes
    expect_identical(nodes[c("row", "col", "type", "pixels", "degree")], cases[[name]], info = name)
  }
  expect_identical(skeleton_graph(matrix(0L, 3, 3))$nodes$node, numeric(0))
})

test_that("skeleton_graph() paths walk the loop with a tail pixel by pixel", {
  paths <- skeleton_graph(graph_fixture("loop_with_tail"))$paths
  expect_identical(paths, data.frame(
    branch = rep(c(1, 2), c(3, 9)),
    step = c(1:3, 1:9) + 0,
    row = c(2L, 2L, 2L, 2L, 3L, 4L, 4L, 3L, 2L, 1L, 1L, 2L),
    col = c(4L, 5L, 6L, 4L, 4L, 3L, 2L, 1L, 1L, 2L, 3L, 4L),
    y = c(1, 1, 1, 1, 2, 3, 3, 2, 1, 0, 0, 1),
    x = c(3, 4, 5, 3, 3, 2, 1, 0, 0, 1, 2, 3)
  ))
  # In units, from the centre of the top-left pixel.
  scaled <- skeleton_graph(graph_fixture("loop_with_tail"), spacing = c(0.5, 3))$paths
  expect_identical(scaled[c("branch", "step", "row", "col")], paths[c("branch", "step", "row", "col")])
  expect_identical(scaled$y, paths$y * 0.5)
  expect_identical(scaled$x, paths$x * 3)
})

test_that("skeleton_graph() averages and minimises the distance map along each branch", {
  img <- graph_fixture("loop_with_tail")
  distance <- matrix(seq_along(img) / 4, nrow(img))
  g <- skeleton_graph(img, distance)
  on_path <- function(b) {
    p <- g$paths[g$paths$branch == b, ]
    unique(distance[cbind(p$row, p$col)])
  }
  expect_identical(g$branches$mean_distance, c(mean(on_path(1)), mean(on_path(2))))
  expect_identical(g$branches$min_distance, c(min(on_path(1)), min(on_path(2))))
  expect_identical(skeleton_graph(img)$branches$mean_distance, c(NA_real_, NA_real_))
  expect_identical(skeleton_graph(img, distance > 0)$branches$min_distance, c(1, 1))
  distance[2, 5] <- NA
  expect_identical(skeleton_graph(img, distance)$branches$min_distance, c(NA, min(on_path(2))))
  expect_identical(skeleton_graph(img, distance)$branches$mean_distance, c(NA, mean(on_path(2))))
  expect_error(skeleton_graph(img, distance[, -1]), "`distance` must be NULL or a numeric matrix of the shape of `image`.")
  expect_error(skeleton_graph(img, "a"), "`distance` must be NULL")
})

# Properties that any skeleton's graph must have, checked against the
# literal links of the reference.
expect_sound_graph <- function(img, info) {
  g <- skeleton_graph(img)
  classes <- skeleton_classes_reference(img)
  key <- function(r, c) (c - 1) * nrow(img) + r
  pixel <- key(g$paths$row, g$paths$col)
  first <- !duplicated(g$paths$branch)
  last <- !duplicated(g$paths$branch, fromLast = TRUE)

  # Every skeleton pixel is a node pixel or an inner pixel of one branch.
  node_pixels <- c(which(classes %in% c(1L, 3L, 4L)),
                   key(g$nodes$row, g$nodes$col)[g$nodes$type == "cycle"])
  inner <- pixel[!first & !last]
  expect_false(anyDuplicated(c(node_pixels, inner)) > 0, info = info)
  expect_setequal(c(node_pixels, inner), which(classes != 0L))
  expect_true(all(pixel[first | last] %in% node_pixels), info = info)

  # Consecutive path pixels are linked, and every link lies on exactly one
  # branch unless it joins two junction pixels.
  links <- skeleton_links_reference(img)
  link_key <- function(a, b) paste(pmin(a, b), pmax(a, b))
  all_links <- link_key(key(links$r1, links$c1), key(links$r2, links$c2))
  same_branch <- c(g$paths$branch[-1] == g$paths$branch[-length(pixel)], logical(0))
  steps <- link_key(pixel[-length(pixel)], pixel[-1])[same_branch]
  expect_true(all(steps %in% all_links), info = info)
  expect_false(anyDuplicated(steps) > 0, info = info)
  junction <- classes[key(links$r1, links$c1)] == 3L & classes[key(links$r2, links$c2)] == 3L
  expect_setequal(steps, all_links[!junction])

  # Lengths add up to the steps of the links they cover; degrees to branch ends.
  expect_equal(sum(g$branches$length), sum(links$step[!junction]), info = info)
  expect_identical(sum(g$nodes$degree), 2 * nrow(g$branches), info = info)
  expect_identical(as.numeric(tabulate(c(g$branches$from, g$branches$to), nrow(g$nodes))), g$nodes$degree)
  g
}

# What stays the same when the image is flipped or transposed.
graph_signature <- function(g) {
  list(sort(as.character(g$nodes$type)),
       sort(paste(g$branches$type, format(g$branches$length, digits = 12), g$branches$pixels)))
}

test_that("skeleton_graph() is sound and orientation-free on random skeletons", {
  set.seed(2024)
  for (i in 1:60) {
    img <- random_skeleton(sample(1:14, 1), sample(1:14, 1))
    g <- expect_sound_graph(img, paste("case", i))
    signature <- graph_signature(g)
    expect_identical(graph_signature(skeleton_graph(t(img))), signature, info = i)
    expect_identical(graph_signature(skeleton_graph(img[nrow(img):1, , drop = FALSE])), signature, info = i)
  }
})

test_that("skeleton_graph() handles the border, empty images and the bundled word", {
  expect_sound_graph(matrix(1L, 3, 5), "all one")
  for (shape in list(c(0, 3), c(3, 0), c(0, 0))) {
    g <- skeleton_graph(matrix(integer(0), shape[1], shape[2]))
    expect_identical(c(nrow(g$nodes), nrow(g$branches), nrow(g$paths)), c(0L, 0L, 0L))
  }
  expect_sound_graph(thin(word)[, 1:70], "the first letters of word")
})

test_that("skeleton_igraph() keeps every node and branch, loops and all", {
  skip_if_not_installed("igraph")
  g <- skeleton_graph(graph_fixture("loop_with_tail"))
  ig <- skeleton_igraph(g)
  expect_identical(as.integer(igraph::vcount(ig)), 2L)
  expect_identical(as.integer(igraph::ecount(ig)), 2L)
  expect_identical(igraph::V(ig)$node_type, c("junction", "end"))
  expect_identical(igraph::E(ig)$length, g$branches$length)
  expect_identical(as.numeric(igraph::degree(ig)), g$nodes$degree)
  expect_false(igraph::is_bipartite(ig))
  expect_error(skeleton_igraph(list()), "`graph` must be a skeleton_graph")
})

test_that("skeleton_graph() places a junction on its pixel nearest the centroid, ties decided exactly", {
  nodes <- skeleton_graph(tied_junction)$nodes
  junction <- nodes[nodes$type == "junction", ]
  expect_identical(c(junction$row, junction$col, junction$pixels), c(4L, 5L, 5))
  expect_identical(junction_positions_reference(tied_junction), data.frame(row = 4L, col = 5L))
  # The same cluster moved far from the origin, where coordinates are large.
  far <- matrix(0L, 9, 40000)
  far[, 39990:39998] <- tied_junction
  nodes <- skeleton_graph(far)$nodes
  expect_identical(nodes[nodes$type == "junction", c("row", "col")],
                   data.frame(row = 4L, col = 39994L), ignore_attr = TRUE)

  set.seed(17)
  for (i in 1:60) {
    img <- random_skeleton(sample(3:14, 1), sample(3:14, 1))
    nodes <- skeleton_graph(img)$nodes
    found <- nodes[nodes$type == "junction", c("row", "col")]
    rownames(found) <- NULL
    expect_identical(found, junction_positions_reference(img), info = paste("case", i))
  }
})

test_that("skeleton_graph() with unit spacing gives the compiled routine's tables bit for bit", {
  set.seed(8)
  for (i in 1:40) {
    img <- random_skeleton(sample(1:16, 1), sample(1:16, 1))
    distance <- matrix(runif(length(img)), nrow(img))
    raw <- vasko:::skeleton_graph_cpp(img, distance)
    g <- skeleton_graph(img, distance, spacing = c(1, 1))
    expect_identical(g$branches$length, raw$length, info = i)
    expect_identical(g$branches$mean_distance, raw$mean_distance, info = i)
    expect_identical(g$branches$min_distance, raw$min_distance, info = i)
    expect_identical(c(g$nodes$row, g$nodes$col), c(raw$node_row, raw$node_col), info = i)
    expect_identical(g$paths$row, raw$path_row, info = i)
  }
})

test_that("skeleton_graph() measures in units of the pixel spacing", {
  # Per branch, the steps along its path counted by kind, times their length.
  set.seed(41)
  for (i in 1:40) {
    img <- random_skeleton(sample(2:14, 1), sample(2:14, 1))
    spacing <- c(runif(1, 0.1, 3), runif(1, 0.1, 3))
    g <- skeleton_graph(img, spacing = spacing)
    p <- g$paths
    same <- c(p$branch[-1] == p$branch[-nrow(p)], logical(0))
    dr <- abs(diff(p$row))[same]; dc <- abs(diff(p$col))[same]
    step <- ifelse(dr == 1 & dc == 1, sqrt(sum(spacing^2)), dr * spacing[1] + dc * spacing[2])
    by_branch <- as.numeric(tapply(step, factor(p$branch[-nrow(p)][same], levels = g$branches$branch), sum))
    expect_equal(g$branches$length, by_branch, tolerance = 1e-12, info = i)
    chord <- sqrt(((g$branches$to_row - g$branches$from_row) * spacing[1])^2 +
                    ((g$branches$to_col - g$branches$from_col) * spacing[2])^2)
    chord[g$branches$from == g$branches$to] <- 0
    expect_equal(g$branches$euclidean_distance, chord, info = i)
    expect_true(all(is.na(g$branches$tortuosity) | g$branches$tortuosity >= 1 - 1e-12), info = i)
  }
  # A vertical line of 4 pixels, pixels 2 high and 0.5 wide; then transposed.
  line <- matrix(1L, 4, 1)
  expect_identical(skeleton_graph(line, spacing = c(2, 0.5))$branches$length, 6)
  expect_identical(skeleton_graph(t(line), spacing = c(2, 0.5))$branches$length, 1.5)
  expect_identical(skeleton_graph(diag(3), spacing = 3)$branches$length, 2 * sqrt(18))
  bad <- list(0, -1, c(1, 2, 3), NA, Inf, "1", numeric(0))
  for (spacing in bad) {
    expect_error(skeleton_graph(line, spacing = spacing), class = "vasko_error_spacing")
  }
  expect_error(skeleton_graph(line, spacing = 0), "`spacing` must be one positive number")
})

test_that("skeleton_graph() gives each branch its skeleton, ends, straight distance and widths", {
  img <- skeleton_fixtures$loop_with_tail[[1]]
  img <- cbind(img, 0L, image_rows(1, 1, 1, 0))
  distance <- matrix(seq_along(img) / 4, nrow(img))
  g <- skeleton_graph(img, distance)
  b <- g$branches
  expect_identical(b$skeleton, c(1, 1, 2))
  expect_identical(g$nodes$skeleton, c(1, 1, 2, 2))
  expect_identical(as.character(b$type), c("end-junction", "junction-junction", "end-end"))
  expect_identical(cbind(b$from_row, b$from_col, b$to_row, b$to_col),
                   rbind(c(2L, 4L, 2L, 6L), c(2L, 4L, 2L, 4L), c(1L, 8L, 3L, 8L)))
  expect_identical(b$euclidean_distance, c(2, 0, 2))
  expect_identical(b$tortuosity, c(1, NA, 1))
  on_path <- function(k) unique(distance[as.matrix(g$paths[g$paths$branch == k, c("row", "col")])])
  expect_identical(b$max_distance, vapply(1:3, function(k) max(on_path(k)), numeric(1)))
  expect_identical(skeleton_graph(img)$branches$max_distance, rep(NA_real_, 3))
  distance[2, 5] <- NA
  expect_identical(skeleton_graph(img, distance)$branches$max_distance[1], NA_real_)
  # Every component of the image is one skeleton.
  set.seed(12)
  for (i in 1:30) {
    img <- random_skeleton(sample(1:14, 1), sample(1:14, 1))
    nodes <- skeleton_graph(img)$nodes
    expect_identical(length(unique(nodes$skeleton)), component_count(img), info = i)
    expect_identical(unique(nodes$skeleton), as.numeric(seq_len(component_count(img))), info = i)
  }
})

test_that("skeleton_graph() gives every loop euclidean_distance 0 and tortuosity NA", {
  # A ring on a 2 x 2 block leaves the block on one pixel and comes back on
  # another; a loop with a tail comes back to the pixel it left; a ring
  # without a junction has a node of its own. The tail keeps its chord.
  block_ring <- matrix(0L, 7, 7)
  block_ring[2:6, c(2, 6)] <- 1L
  block_ring[c(2, 6), 2:6] <- 1L
  block_ring[3, 3] <- 1L
  cases <- list(block_ring = block_ring, loop_with_tail = graph_fixture("loop_with_tail"),
                ring = skeleton_fixtures$loop[[1]])
  for (name in names(cases)) {
    for (spacing in list(1, c(0.5, 2))) {
      b <- skeleton_graph(cases[[name]], spacing = spacing)$branches
      loop <- b$from == b$to
      expect_true(any(loop), info = name)
      expect_identical(b$euclidean_distance[loop], rep(0, sum(loop)), info = name)
      expect_identical(b$tortuosity[loop], rep(NA_real_, sum(loop)), info = name)
      expect_true(all(b$euclidean_distance[!loop] > 0), info = name)
    }
  }
  b <- skeleton_graph(block_ring)$branches
  expect_identical(c(b$from_row, b$from_col, b$to_row, b$to_col), c(3L, 2L, 2L, 3L))
  expect_identical(b$length, 14)
  # Its pixels: the block's four and the ring's other 13.
  expect_identical(skeleton_summary(block_ring)$pixels, 17)
})

test_that("skeleton_summary() and skeleton_igraph() name their argument in errors", {
  img <- graph_fixture("loop_with_tail")
  g <- skeleton_graph(img)
  expect_error(skeleton_summary(img * 2), "`x`", class = "vasko_error_image")
  expect_error(skeleton_summary("a"), "`x`", class = "vasko_error_image")
  broken <- function(table, column, value = NULL) {
    h <- g
    if (is.null(column)) h[table] <- list(value) else h[[table]][[column]] <- value
    h
  }
  cases <- list(
    list(broken("branches", "length"), "has no column `length`"),
    list(broken("nodes", "skeleton"), "has no column `skeleton`"),
    list(broken("nodes", NULL), "`x\\$nodes` is not a data frame"),
    list(broken("branches", "from", c(1, 9)), "node numbers"),
    list(broken("branches", "length", c(1, NA)), "finite and non-negative"),
    list(broken("nodes", "skeleton", c(1, 0)), "skeleton numbers")
  )
  for (case in cases) {
    expect_error(skeleton_summary(case[[1]]), case[[2]], class = "vasko_error_argument")
  }
  skip_if_not_installed("igraph")
  expect_error(skeleton_igraph(broken("branches", "to")), "`graph\\$branches` has no column `to`",
               class = "vasko_error_argument")
  expect_error(skeleton_igraph(broken("nodes", NULL)), "`graph\\$nodes`", class = "vasko_error_argument")
})

test_that("skeleton_graph() gives an empty table the column types of a full one", {
  tail <- graph_fixture("loop_with_tail")
  full <- skeleton_graph(tail, distance = matrix(1, nrow(tail), ncol(tail)))
  types <- function(g) lapply(g[c("nodes", "branches", "paths")], function(t) lapply(t, class))
  for (empty in list(matrix(0L, 3, 4), matrix(0L, 0, 0), image_rows(c(1, 0, 1)))) {
    g <- skeleton_graph(empty)
    expect_identical(nrow(g$branches), 0L)
    expect_identical(types(g)$branches, types(full)$branches)
    expect_identical(types(g)$paths, types(full)$paths)
    expect_identical(levels(g$branches$type), levels(full$branches$type))
  }
})
