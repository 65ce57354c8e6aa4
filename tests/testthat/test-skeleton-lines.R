# Branches as sf lines, and the local thickness summed up by object.

test_that("skeleton_lines() gives one line per branch through its pixels in units", {
  skip_if_not_installed("sf")
  img <- skeleton_fixtures$loop_with_tail[[1]]
  img <- cbind(img, 0L, 0L, c(1L, 0L, 0L, 0L), c(0L, 1L, 0L, 0L))
  spacing <- c(0.5, 2)
  g <- skeleton_graph(img, spacing = spacing)
  lines <- skeleton_lines(g)
  expect_s3_class(lines, "sf")
  expect_identical(nrow(lines), nrow(g$branches))
  expect_identical(sf::st_drop_geometry(lines), g$branches)
  expect_true(is.na(sf::st_crs(lines)))
  for (b in g$branches$branch) {
    p <- g$paths[g$paths$branch == b, ]
    xy <- unclass(sf::st_geometry(lines)[[b]])
    expect_identical(xy, cbind((p$col - 1) * 2, (p$row - 1) * 0.5), info = b)
  }
  # The length of each line is the branch length (a cycle's line is closed).
  expect_equal(as.numeric(sf::st_length(lines)), g$branches$length)
  ring <- unclass(sf::st_geometry(lines)[[2]])
  expect_identical(ring[1, ], ring[nrow(ring), ])
  up <- skeleton_lines(img, spacing = spacing, y_axis = "up")
  expect_identical(unclass(sf::st_geometry(up)[[3]])[, 2], -unclass(sf::st_geometry(lines)[[3]])[, 2])
  # A lone point has no branch, so no line.
  empty <- skeleton_lines(matrix(c(0, 1, 0), 1))
  expect_identical(nrow(empty), 0L)
  expect_error(skeleton_lines(g, spacing = 2), class = "vasko_error_argument")
  expect_error(skeleton_lines(g, y_axis = "left"), class = "vasko_error_choice")
  h <- g
  h$paths <- NULL
  expect_error(skeleton_lines(h), "`x\\$paths`", class = "vasko_error_argument")
  expect_error(skeleton_lines(img * 3), "`x`", class = "vasko_error_image")
})

test_that("thickness_summary() gives each object's mean, SD, maximum and histogram", {
  # Against the local thickness map summed up object by object with base R.
  set.seed(8)
  for (i in 1:12) {
    img <- random_image(sample(5:30, 1), sample(5:30, 1), sample(c("noise", "blobs", "bars"), 1))
    spacing <- if (i %% 2 == 0) 1 else c(0.4, 1.5)
    connectivity <- if (i %% 3 == 0) 4 else 8
    breaks <- if (i %% 4 == 0) c(0, 1, 2.5, 40) else 7
    th <- thickness_summary(img, spacing, breaks, connectivity)
    labels <- label_components(img, connectivity)
    map <- local_thickness(img, spacing)
    count <- max(labels)
    expect_identical(th$objects$object, seq_len(count), info = i)
    if (count == 0) next
    values <- lapply(seq_len(count), function(k) map[labels == k])
    expect_identical(th$objects$pixels, as.numeric(lengths(values)), info = i)
    expect_equal(th$objects$mean_thickness, vapply(values, mean, 1), info = i)
    expect_equal(th$objects$sd_thickness, vapply(values, stats::sd, 1), info = i)
    expect_identical(th$objects$max_thickness, vapply(values, max, 1), info = i)
    edges <- if (length(breaks) == 1) seq(0, max(map), length.out = breaks + 1) else breaks
    expect_equal(th$breaks, edges, info = i)
    counts <- unlist(lapply(values, function(v) graphics::hist(v, edges, plot = FALSE)$counts))
    expect_identical(th$histogram$pixels, as.numeric(counts), info = i)
    expect_equal(th$histogram$fraction, counts / rep(lengths(values), each = length(edges) - 1))
  }
})

test_that("thickness_summary() handles one-pixel objects, no background and bad breaks", {
  img <- matrix(0L, 5, 7)
  img[2:4, 2:4] <- 1L
  img[3, 6] <- 1L
  th <- thickness_summary(img, breaks = c(0, 2, 4))
  expect_identical(th$objects$pixels, c(9, 1))
  expect_identical(th$objects$max_thickness, c(4, 2))
  expect_identical(th$objects$sd_thickness[2], NA_real_)
  expect_identical(th$histogram$pixels, c(0, 9, 1, 0))
  full <- thickness_summary(matrix(1L, 3, 3))$objects
  expect_identical(c(full$mean_thickness, full$max_thickness), c(Inf, Inf))
  expect_identical(full$sd_thickness, NA_real_)
  expect_identical(nrow(thickness_summary(matrix(0L, 3, 3))$objects), 0L)
  expect_error(thickness_summary(img, breaks = c(0, 3)), "must span every thickness",
               class = "vasko_error_argument")
  for (bad in list(0, 2.5, c(3, 1), c(0, NA), "a")) {
    expect_error(thickness_summary(img, breaks = bad), "`breaks`", class = "vasko_error_argument")
  }
  expect_error(thickness_summary(img * 2), "`image`", class = "vasko_error_image")
})
