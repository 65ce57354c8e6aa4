# plot_skeleton(): the colours drawn at known pixels, read back from a PNG.

test_that("plot_skeleton() colours branches by type, right way up, over the image", {
  # A T whose stem points down, on a shape, and an isolated point.
  skeleton <- image_rows(c(0, 0, 0, 0, 0, 0),
                         c(1, 1, 1, 1, 1, 0),
                         c(0, 0, 1, 0, 0, 0),
                         c(0, 0, 1, 0, 0, 1))
  image <- skeleton
  image[1, 1:5] <- 1L
  col <- c("end-end" = "#00FF00", "end-junction" = "#0000FF",
           "junction-junction" = "#FF00FF", cycle = "#FFFF00")
  shown <- drawn_colours(dim(skeleton), function() {
    plot_skeleton(skeleton, image, col = col, image_col = c("#FFFFFF", "#CCCCCC"),
                  junction_col = "#000000", isolated_col = "#FF0000", marks = FALSE,
                  legend = FALSE)
  })
  W <- "#FFFFFF"; G <- "#CCCCCC"; B <- "#0000FF"; K <- "#000000"; R <- "#FF0000"
  expect_identical(shown, matrix(c(G, G, G, G, G, W,
                                   B, B, K, B, B, W,
                                   W, W, B, W, W, W,
                                   W, W, B, W, W, R), 4, 6, byrow = TRUE))
})

test_that("plot_skeleton() colours by a column of numbers or of categories, and marks points", {
  # Two separate lines: a short one and a long one.
  skeleton <- image_rows(c(1, 1, 0, 0, 0, 0, 0),
                         c(0, 0, 0, 0, 0, 0, 0),
                         c(1, 1, 1, 1, 1, 1, 1))
  scale <- c("#000000", "#FFFFFF")
  shown <- drawn_colours(dim(skeleton), function() {
    plot_skeleton(skeleton, colour_by = "length", col = scale, marks = FALSE, legend = FALSE,
                  image_col = c("#808080", "#808080"))
  })
  expect_identical(shown[1, 1:2], rep("#000000", 2))
  expect_identical(shown[3, ], rep("#FFFFFF", 7))
  expect_identical(shown[2, 4], "#808080")

  # A column of one's own, through `graph`.
  g <- skeleton_graph(skeleton)
  g$branches$kind <- c("twig", "root")
  shown <- drawn_colours(dim(skeleton), function() {
    plot_skeleton(skeleton, graph = g, colour_by = "kind", col = c(twig = "#00FF00", root = "#FF0000"),
                  marks = FALSE, legend = TRUE)
  })
  expect_identical(shown[1, 2], "#00FF00")
  expect_identical(shown[3, 5], "#FF0000")

  # Marks: the end point's circle is filled with end_col at its centre.
  shown <- drawn_colours(dim(skeleton), function() {
    plot_skeleton(skeleton, end_col = "#00FFFF", cex = 2, legend = FALSE, col = scale,
                  colour_by = "length")
  })
  expect_identical(shown[3, 1], "#00FFFF")
  expect_identical(shown[3, 4], "#FFFFFF")
})

test_that("plot_skeleton() returns the graph, measured with the distance of a medial axis", {
  g <- with_png_device(plot_skeleton(medial_axis(vessels), vessels, colour_by = "mean_distance", lwd = 1))
  expect_s3_class(g, "skeleton_graph")
  expect_false(anyNA(g$branches$mean_distance))
})

test_that("plot_skeleton() draws with the classes of its graph's pass what it draws from skeleton_classify()", {
  set.seed(81)
  for (trial in 1:25) {
    skeleton <- random_skeleton(sample(3:14, 1), sample(3:14, 1))
    with_classes <- vasko:::skeleton_graph_tables(skeleton, NULL, c(1, 2), "skeleton", classes = TRUE)
    expect_identical(attr(with_classes, "classes"), unclass(skeleton_classify(unname(skeleton))),
                     info = trial)
    graph <- skeleton_graph(skeleton, spacing = c(1, 2))
    attr(with_classes, "classes") <- NULL
    expect_identical(with_classes, graph, info = trial)
    # The graph made inside and the graph given (classified apart) draw alike.
    expect_identical(drawn_colours(dim(skeleton), function() plot_skeleton(skeleton, spacing = c(1, 2))),
                     drawn_colours(dim(skeleton), function() plot_skeleton(skeleton, graph = graph)),
                     info = trial)
  }
  g <- with_png_device(plot_skeleton(skeleton))
  expect_null(attr(g, "classes"))
})
