# Spur pruning: fixtures drawn before and after, then properties.

test_that("skeleton_prune() removes short spurs whole and keeps the rest", {
  line <- image_rows(c(0, 0, 0, 0, 0, 0, 0), c(1, 1, 1, 1, 1, 1, 1), c(0, 0, 0, 0, 0, 0, 0))
  spur <- line
  spur[1, 4] <- 1L
  expect_identical(skeleton_prune(spur, min_length = 2), line)
  # Strictly shorter: a spur of length 1 survives min_length = 1.
  expect_identical(skeleton_prune(spur, min_length = 1), spur)

  # A stem of length 3 goes whole at min_length 4, not 3 pixels off every tip.
  t_shape <- image_rows(
    c(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    c(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0)
  )
  top_only <- t_shape
  top_only[2:4, ] <- 0L
  expect_identical(skeleton_prune(t_shape, 4), top_only)
  expect_identical(skeleton_prune(t_shape, 3), t_shape)

  # When every arm is short, the junction is what is left.
  y <- skeleton_fixtures$y[[1]]
  expect_identical(skeleton_prune(y, 3), image_rows(c(0, 0, 0, 0, 0), c(0, 0, 0, 0, 0), c(0, 0, 1, 0, 0), c(0, 0, 0, 0, 0)))
  # A loop is never a spur; its tail is.
  loop_with_tail <- skeleton_fixtures$loop_with_tail[[1]]
  expect_identical(skeleton_prune(loop_with_tail, 3, max_iter = Inf),
                   replace(loop_with_tail, cbind(2, 5:6), 0L))
})

test_that("skeleton_prune() repeats passes up to max_iter", {
  tree <- image_rows(
    c(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0),
    c(0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0),
    c(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)
  )
  # Pass 1 takes the two twigs of length 1; the branch left behind is then a
  # spur of length 3, which pass 2 takes.
  one_pass <- tree
  one_pass[2, 7] <- 0L
  one_pass[3, 8] <- 0L
  line <- tree
  line[1:5, ] <- 0L
  expect_identical(skeleton_prune(tree, 4), one_pass)
  expect_identical(skeleton_prune(tree, 4, max_iter = 2), line)
  expect_identical(skeleton_prune(tree, 4, max_iter = Inf), line)
  expect_identical(skeleton_prune(tree, 4, max_iter = 0), tree)
})

test_that("skeleton_prune() keeps or drops whole short components as asked", {
  img <- image_rows(
    c(1, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    c(0, 0, 1, 1, 1, 0, 0, 1, 0, 0),
    c(0, 0, 0, 0, 0, 0, 1, 0, 1, 0),
    c(1, 1, 0, 0, 0, 0, 0, 1, 0, 0),
    c(1, 1, 0, 0, 0, 0, 0, 0, 0, 0)
  )
  # An isolated point, a line of length 2, a ring of length 4 sqrt(2), a block.
  expect_identical(skeleton_prune(img, 10), img)
  expect_identical(skeleton_prune(img, 10, short_components = "keep"), img)
  ring_only <- img
  ring_only[, 1:5] <- 0L
  expect_identical(skeleton_prune(img, 3, short_components = "drop"), ring_only)
  expect_identical(skeleton_prune(img, 6, short_components = "drop"), 0L * img)
  expect_identical(skeleton_prune(img, 0, short_components = "drop"), img)
})

test_that("skeleton_prune() keeps attributes and odd values and checks its arguments", {
  img <- skeleton_fixtures$t[[1]]
  img[1, 1] <- NA
  img[1, 3] <- 7L
  dimnames(img) <- list(letters[1:3], LETTERS[1:5])
  # Every arm is shorter than 2.5: only the junction, holding 7, is left.
  expect_error(skeleton_prune(img, 2.5), class = "vasko_error_image")
  out <- vasko:::prune_skeleton_cpp(img, 2.5, 1L, 0L)
  expect_identical(dimnames(out), dimnames(img))
  expect_identical(out[1, ], c(A = 0L, B = 0L, C = 7L, D = 0L, E = 0L))
  expect_identical(sum(out[2:3, ]), 0L)
  t_shape <- skeleton_fixtures$t[[1]]
  expect_identical(skeleton_prune(t_shape == 1, 2), skeleton_prune(t_shape, 2))
  expect_identical(skeleton_prune(t_shape * 1.0, 2.5), skeleton_prune(t_shape, 2.5))

  img <- t_shape
  bad <- list(
    list(quote(skeleton_prune(img, NA)), "`min_length` must be a single non-negative number."),
    list(quote(skeleton_prune(img, -1)), "`min_length` must be a single non-negative number."),
    list(quote(skeleton_prune(img, c(1, 2))), "`min_length` must be a single non-negative number."),
    list(quote(skeleton_prune(img, "2")), "`min_length` must be a single non-negative number."),
    list(quote(skeleton_prune(img, 2, max_iter = 1.5)), "`max_iter` must be a single non-negative whole number or `Inf`."),
    list(quote(skeleton_prune(img, 2, short_components = "maybe")), "`short_components` must be one of"),
    list(quote(skeleton_prune(list(), 2)), "`image` must be a binary image")
  )
  for (case in bad) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("skeleton_prune() removes exactly the short spurs of one pass, and never disconnects", {
  set.seed(31)
  for (i in 1:40) {
    img <- random_skeleton(sample(3:14, 1), sample(3:14, 1))
    min_length <- sample(c(0, 1.5, 3, 6), 1)
    info <- paste("case", i, "min_length", min_length)

    # One pass against the branch table: the short end-junction branches'
    # pixels, less their junction pixels.
    g <- skeleton_graph(img)
    short <- g$branches$branch[g$branches$type == "end-junction" & g$branches$length < min_length]
    on_short <- g$paths[g$paths$branch %in% short, c("row", "col")]
    expected <- img
    classes <- skeleton_classify(img)
    on_short <- as.matrix(on_short[classes[as.matrix(on_short)] != 3L, ])
    expected[on_short] <- 0L
    expect_identical(skeleton_prune(img, min_length), expected, info = info)

    pruned <- skeleton_prune(img, min_length, max_iter = Inf)
    expect_true(all(pruned == img | pruned == 0, na.rm = TRUE), info = info)
    expect_identical(component_count(pruned), component_count(img), info = info)
    left <- skeleton_graph(pruned)$branches
    expect_false(any(left$type == "end-junction" & left$length < min_length), info = info)
    if (min_length == 0) expect_identical(pruned, img, info = info)
  }
})

test_that("skeleton_prune() measures min_length in units of the pixel spacing", {
  # A T: arms of 3 horizontal steps, a stem of 1 vertical step.
  spur <- image_rows(c(0, 0, 0, 1, 0, 0, 0), c(1, 1, 1, 1, 1, 1, 1), c(0, 0, 0, 0, 0, 0, 0))
  line <- replace(spur, cbind(1, 4), 0L)
  stem <- replace(0L * spur, cbind(1:2, 4), 1L)
  junction <- replace(0L * spur, cbind(2, 4), 1L)
  # Pixels 3 high and 0.5 wide: arms of 1.5, a stem of 3.
  expect_identical(skeleton_prune(spur, 2, spacing = c(3, 0.5)), stem)
  # Pixels 0.5 high and 3 wide: arms of 9, a stem of 0.5.
  expect_identical(skeleton_prune(spur, 2, spacing = c(0.5, 3)), line)
  expect_identical(skeleton_prune(t(spur), 2, spacing = c(3, 0.5)), t(line))
  expect_identical(skeleton_prune(spur, 2, spacing = 0.5), junction)
  expect_error(skeleton_prune(spur, 2, spacing = c(1, -1)), class = "vasko_error_spacing")

  set.seed(77)
  for (i in 1:40) {
    img <- random_skeleton(sample(3:14, 1), sample(3:14, 1))
    min_length <- sample(c(1.5, 3, 6), 1)
    drop <- sample(c("keep", "drop"), 1)
    # Unit spacing is the compiled routine of old, bit for bit; an isotropic
    # spacing s is min_length / s in pixels; an anisotropic one follows the
    # branch table in units.
    expect_identical(skeleton_prune(img, min_length, Inf, drop, spacing = c(1, 1)),
                     vasko:::prune_skeleton_cpp(img, min_length, .Machine$integer.max,
                                                as.integer(drop == "drop")), info = i)
    expect_identical(skeleton_prune(img, min_length * 0.25, 3, drop, spacing = 0.25),
                     skeleton_prune(img, min_length, 3, drop), info = i)
    spacing <- c(runif(1, 0.2, 2), runif(1, 0.2, 2))
    g <- skeleton_graph(img, spacing = spacing)
    short <- g$branches$branch[g$branches$type == "end-junction" & g$branches$length < min_length]
    on_short <- as.matrix(g$paths[g$paths$branch %in% short, c("row", "col")])
    on_short <- on_short[skeleton_classify(img)[on_short] != 3L, , drop = FALSE]
    expect_identical(skeleton_prune(img, min_length, spacing = spacing), replace(img, on_short, 0L),
                     info = i)
  }
})

test_that("skeleton_prune() treats outside the image as background and prunes spurs at the border", {
  # The spur runs into the top edge; the line lies along the bottom edge.
  img <- image_rows(c(0, 0, 0, 1, 0, 0, 0, 0),
                    c(0, 0, 0, 1, 0, 0, 0, 0),
                    c(1, 1, 1, 1, 1, 1, 1, 1))
  line <- replace(img, cbind(1:2, 4), 0L)
  expect_identical(skeleton_prune(img, 2.5), line)
  expect_identical(skeleton_prune(img[3:1, ], 2.5), line[3:1, ])
  expect_identical(skeleton_prune(t(img), 2.5), t(line))
})

test_that("skeleton_prune() corner cases: a line into a block, drop on every pass, lone points", {
  # A line ending in a 2 x 2 block is a spur of the block's junction, even
  # when short components are kept; the block stays.
  line_block <- image_rows(c(0, 0, 0, 0, 1, 1),
                           c(1, 1, 1, 1, 1, 1))
  expect_identical(skeleton_prune(line_block, 10, short_components = "keep"),
                   image_rows(c(0, 0, 0, 0, 1, 1), c(0, 0, 0, 0, 1, 1)))
  # With "drop" and Inf passes, a star of short arms shrinks to its
  # junction, which the next pass drops; one pass leaves the junction.
  y <- skeleton_fixtures$y[[1]]
  expect_identical(sum(skeleton_prune(y, 3, max_iter = 1, short_components = "drop")), 1L)
  expect_identical(skeleton_prune(y, 3, max_iter = Inf, short_components = "drop"), 0L * y)
  expect_identical(skeleton_prune(y, 3, max_iter = Inf, short_components = "keep"),
                   skeleton_prune(y, 3, max_iter = 1))
  # A lone point or block is shorter than any positive min_length.
  lone <- image_rows(c(1, 0, 0, 1, 1), c(0, 0, 0, 1, 1))
  expect_identical(skeleton_prune(lone, 1e-9, short_components = "drop"), 0L * lone)
})
