# The per-skeleton summary: a hand-worked table, then the longest shortest
# path against an exhaustive search on the pixel graph.

test_that("skeleton_summary() gives the hand-worked table", {
  # A Y with a stem of 2 and arms of 2 sqrt(2); a ring; an isolated point; a
  # plus with arms of 1.
  img <- matrix(0L, 9, 16)
  img[1:4, 1:5] <- skeleton_fixtures$y[[1]]
  img[1:4, 7:10] <- skeleton_fixtures$loop[[1]]
  img[7, 2] <- 1L
  img[6:8, 13:15] <- image_rows(c(0, 1, 0), c(1, 1, 1), c(0, 1, 0))
  s <- skeleton_summary(img, spacing = 2)
  arm <- 2 * sqrt(8)
  expect_identical(s$skeleton, c(1, 2, 3, 4))
  expect_identical(s$branches, c(3, 0, 1, 4))
  expect_identical(s$end_points, c(3, 0, 0, 4))
  expect_identical(s$junctions, c(1, 0, 0, 1))
  expect_identical(s$triple_points, c(1, 0, 0, 0))
  expect_identical(s$quadruple_points, c(0, 0, 0, 1))
  expect_identical(s$isolated_points, c(0, 1, 0, 0))
  expect_identical(s$pixels, c(6, 1, 8, 5))
  expect_equal(s$total_length, c(2 * arm + 2, 0, 8 + 8 * sqrt(2), 8))
  expect_equal(s$mean_branch_length, c((2 * arm + 2) / 3, NA, 8 + 8 * sqrt(2), 2))
  expect_equal(s$max_branch_length, c(arm, NA, 8 + 8 * sqrt(2), 2))
  # Across the Y: from one arm's tip to the other; a ring and a point: 0.
  expect_equal(s$longest_path, c(2 * arm, 0, 0, 4))
  nodes <- skeleton_graph(img)$nodes
  expect_identical(nodes$type[s$longest_path_from], factor(c("end", "isolated", "cycle", "end"),
                                                           levels = levels(nodes$type)))
  expect_identical(s$longest_path_from == s$longest_path_to, c(FALSE, TRUE, TRUE, FALSE))
  expect_identical(summary(skeleton_graph(img, spacing = 2)), s)
  expect_error(skeleton_summary(skeleton_graph(img), spacing = 2), class = "vasko_error_argument")

  empty <- skeleton_summary(matrix(0L, 3, 3))
  expect_identical(nrow(empty), 0L)
  expect_identical(names(empty), names(s))
})

test_that("skeleton_summary() finds the longest shortest path of every skeleton", {
  skip_if_not_installed("igraph")
  set.seed(63)
  # Random skeletons, then the bundled plate with holes and the handwriting:
  # loops with tails, where only searches from every node will do.
  fixed <- list(thin(holes), thin(handwriting))
  for (i in 1:42) {
    img <- if (i <= 40) random_skeleton(sample(3:16, 1), sample(3:16, 1)) else fixed[[i - 40]]
    spacing <- if (i %% 2 == 0) c(1, 1) else c(runif(1, 0.2, 2), runif(1, 0.2, 2))
    g <- skeleton_graph(img, spacing = spacing)
    s <- skeleton_summary(g)
    expected <- longest_paths_brute_force(img, g, spacing)
    expect_equal(s$longest_path, as.vector(expected), tolerance = 1e-10, info = i)
    # The two nodes reported are that far apart.
    apart <- attr(expected, "distances")[cbind(s$longest_path_from, s$longest_path_to)]
    expect_equal(apart, s$longest_path, tolerance = 1e-10, info = i)
    expect_true(all(g$nodes$skeleton[s$longest_path_from] == s$skeleton), info = i)
    expect_true(all(g$nodes$skeleton[s$longest_path_to] == s$skeleton), info = i)
    expect_true(all(s$longest_path_from <= s$longest_path_to), info = i)
  }
})

test_that("the vessels of the vignette measure as the vignette says", {
  skip_if_not_installed("igraph")
  # Pixels 2.5 um square, as in the vignette.
  skeleton <- thin(vessels)
  g <- skeleton_graph(skeleton, distance_transform(vessels), spacing = 2.5)
  s <- skeleton_summary(g)
  expect_identical(s[c("skeleton", "branches", "end_points", "junctions", "triple_points",
                       "quadruple_points", "isolated_points", "pixels")],
                   data.frame(skeleton = 1, branches = 63, end_points = 33, junctions = 31,
                              triple_points = 31, quadruple_points = 0, isolated_points = 0,
                              pixels = 894))
  # The total against every link of the skeleton, in units.
  links <- skeleton_links_shifted(skeleton)
  classes <- skeleton_classify(skeleton)
  inside_junction <- classes[links$a] == 3L & classes[links$b] == 3L
  step <- 2.5 * (links$vertical + links$horizontal) + 2.5 * sqrt(2) * links$diagonal
  expect_equal(s$total_length, sum(step[!inside_junction]))
  expect_equal(s$total_length, 2487.24, tolerance = 1e-6)
  expect_equal(s$longest_path, as.vector(longest_paths_brute_force(skeleton, g, c(2.5, 2.5))))
  expect_equal(s$longest_path, 683.09, tolerance = 1e-5)
  expect_identical(as.character(g$nodes$type[c(s$longest_path_from, s$longest_path_to)]),
                   c("end", "end"))
})

test_that("skeleton_summary() equals the search from every node on random skeletons", {
  set.seed(2027)
  for (i in 1:60) {
    img <- if (i <= 50) random_skeleton(sample(3:40, 1), sample(3:40, 1)) else
      matrix(as.integer(runif(60 * 70) < 0.5), 60, 70)
    if (i > 50) img <- thin(img, sample(thinning_methods(), 1))
    spacing <- switch(i %% 3 + 1, c(1, 1), c(0.5, 0.5), c(runif(1, 0.2, 2), runif(1, 0.2, 2)))
    g <- skeleton_graph(img, spacing = spacing)
    expect_identical(skeleton_summary(g), skeleton_summary_reference(g), info = i)
  }
  for (fixed in list(thin(holes), thin(handwriting), thin(vessels))) {
    g <- skeleton_graph(fixed, spacing = c(0.7, 1.3))
    expect_identical(skeleton_summary(g), skeleton_summary_reference(g))
  }
})

test_that("skeleton_summary()'s longest paths equal the search from every node on random graphs", {
  # Lengths from a few step counts tie often; rings of equal branches tie at
  # every node, so the pair chosen among ties is checked too.
  set.seed(31)
  cases <- lapply(1:300, function(i) {
    spacing <- if (i %% 2 == 0) c(1, 1) else c(runif(1, 0.2, 2), runif(1, 0.2, 2))
    x <- random_branch_graph(spacing = spacing)
    # Some branches far longer than the shortest: distances run round the
    # searches' buckets many times.
    if (i %% 5 == 0) x$length <- x$length * sample(c(1, 1, 13.5, 60), length(x$length), replace = TRUE)
    x
  })
  ring <- function(n, len) list(from = as.numeric(1:n), to = as.numeric(c(seq_len(n)[-1], 1)),
                                length = rep(len, n), node_skeleton = rep(1, n))
  grid <- function(n) {
    id <- matrix(seq_len(n * n), n)
    right <- cbind(as.vector(id[, -n]), as.vector(id[, -1]))
    down <- cbind(as.vector(id[-n, ]), as.vector(id[-1, ]))
    e <- rbind(right, down)
    list(from = as.numeric(e[, 1]), to = as.numeric(e[, 2]),
         length = ifelse(seq_len(nrow(e)) %% 3 == 0, sqrt(2), 1), node_skeleton = rep(1, n * n))
  }
  cases <- c(cases, list(ring(7, 1), ring(8, sqrt(2)), ring(1, 3), grid(6), grid(9),
                         list(from = c(1, 1), to = c(2, 2), length = c(0, 0), node_skeleton = c(1, 1))))
  for (i in seq_along(cases)) {
    x <- cases[[i]]
    n <- length(x$node_skeleton)
    b <- length(x$from)
    nodes <- list(skeleton = x$node_skeleton, type = rep("junction", n), pixels = rep(1, n),
                  degree = rep(3, n))
    branches <- list(from = x$from, to = x$to, length = x$length, pixels = rep(2, b),
                     from_row = rep(1L, b), from_col = rep(1L, b), to_row = rep(1L, b),
                     to_col = rep(2L, b))
    fast <- vasko:::skeleton_summary_cpp(nodes, branches)
    literal <- vasko:::longest_shortest_paths_cpp(x$from, x$to, x$length, x$node_skeleton)
    expect_identical(unname(fast[c("longest_path", "longest_path_from", "longest_path_to")]),
                     unname(literal), info = i)
  }
})

test_that("skeleton_summary() reads node types as factors or strings and types empty tables alike", {
  # A loop with a tail and a plus: junctions, ends and a loop.
  img <- image_rows(c(0, 1, 0, 0, 0, 0, 1, 0), c(1, 0, 1, 1, 1, 1, 1, 1),
                    c(0, 1, 0, 0, 0, 0, 1, 0))
  g <- skeleton_graph(img)
  as_text <- g
  as_text$nodes$type <- as.character(g$nodes$type)
  expect_identical(skeleton_summary(as_text), skeleton_summary(g))
  relevelled <- g
  relevelled$nodes$type <- factor(as.character(g$nodes$type), levels = rev(levels(g$nodes$type)))
  expect_identical(skeleton_summary(relevelled), skeleton_summary(g))
  empty <- skeleton_summary(matrix(0L, 3, 3))
  expect_identical(nrow(empty), 0L)
  expect_identical(lapply(empty, class), lapply(skeleton_summary(g), class))
})
