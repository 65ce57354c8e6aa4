test_that("plot_binary() draws row 1 at the top with the skeleton on top", {
  image <- image_rows(c(1, 1, 0, 0),
                      c(1, 0, 0, 1),
                      c(0, 0, 1, 1))
  skeleton <- image_rows(c(0, 1, 0, 0),
                         c(0, 0, 0, 0),
                         c(0, 0, 0, 1))
  colours <- c("#FFFFFF", "#0000FF", "#FF0000")
  shown <- drawn_colours(dim(image), function() plot_binary(image, skeleton, col = colours))
  expect_identical(shown, matrix(colours[image + skeleton + 1], 3, 4))
  # A medial_axis()-style list gives its skeleton; a 0/255 mask is an image.
  shown <- drawn_colours(dim(image), function() {
    plot_binary(image * 255, list(skeleton = skeleton, distance = NULL), col = colours)
  })
  expect_identical(shown, matrix(colours[image + skeleton + 1], 3, 4))
})

test_that("plot_distance() maps distances onto the scale, Inf apart", {
  distance <- matrix(c(0, 1, 2, 3, 4, Inf), 2, 3, byrow = TRUE)
  scale <- c("#000000", "#555555", "#AAAAAA", "#FFFFFF")
  shown <- drawn_colours(dim(distance), function() {
    plot_distance(distance, col = scale, inf_col = "#FF0000", legend = FALSE)
  })
  # Four equal steps over 0 to 4: [0, 1), [1, 2), [2, 3), [3, 4].
  expect_identical(shown, matrix(c(scale[1:4], scale[4], "#FF0000"), 2, 3, byrow = TRUE))
  skeleton <- image_rows(c(0, 0, 1), c(0, 0, 0))
  shown <- drawn_colours(dim(distance), function() {
    plot_distance(list(skeleton = skeleton, distance = distance), col = scale,
                  skeleton_col = "#00FF00", legend = TRUE)
  })
  expect_identical(shown[1, 3], "#00FF00")
  expect_identical(shown[2, 1], "#FFFFFF")
})

test_that("plot helpers draw degenerate images", {
  calls <- list(
    quote(plot_distance(matrix(c(NA, 1e308, 1e-320, 0), 2))),
    quote(plot_distance(matrix(NA_real_, 2, 2))),
    quote(plot_binary(diag(3), col = c(NA, "transparent", "#FF000080"))),
    quote(plot_binary(matrix(0L, 0, 3))),
    quote(plot_distance(matrix(0, 2, 2))),
    quote(plot_distance(matrix(Inf, 2, 2))),
    quote(plot_binary(matrix(1L, 1, 1), main = "one pixel")),
    quote(plot_skeleton(matrix(0L, 3, 3))),
    quote(plot_skeleton(matrix(0L, 0, 3)))
  )
  with_png_device(for (call in calls) expect_silent(eval(call)))
})

test_that("plot helpers name the argument that is wrong", {
  cases <- list(
    list(quote(plot_binary("a")), "`image` must be a binary image, not an object"),
    list(quote(plot_binary(matrix(c(0.2, 0.7), 1))), "`image` must be a binary image (0/1 or logical)"),
    list(quote(plot_binary(diag(3), diag(2))), "`skeleton` must have the same dimensions as `image`."),
    list(quote(plot_binary(diag(3), "a")), "`skeleton` must be a binary image"),
    list(quote(plot_binary(diag(3), col = "red")), "`col` must be three colours"),
    list(quote(plot_distance(list(a = 1))), "`image` must be a distance map"),
    list(quote(plot_distance(diag(3), col = "red")), "`col` must be at least two colours."),
    list(quote(plot_distance(diag(3), skeleton = diag(2))), "`skeleton` must have the same dimensions as `image`."),
    list(quote(plot_distance(diag(3), legend = NA)), "`legend` must be TRUE or FALSE."),
    list(quote(sketch(diag(3), diag(2))), "`skeleton` must have the same dimensions as `image`."),
    list(quote(sketch(diag(3), chars = c("a", "b"))), "`chars` must be three single characters"),
    list(quote(sketch(diag(3), width = 0)), "`width` must be a single number of at least 1."),
    list(quote(plot_skeleton(skeleton, colour_by = "nope")),
         "`colour_by` must be \"type\" or a column of the branch table: \"branch\""),
    list(quote(plot_skeleton(skeleton, vessels[-1, ])), "`image` must have the same dimensions as `skeleton`."),
    list(quote(plot_skeleton(skeleton, graph = list())), "`graph` must be NULL or a skeleton_graph"),
    list(quote(plot_skeleton(skeleton[1:5, 1:5], graph = skeleton_graph(skeleton))),
         "`graph` must be the graph of `skeleton`: its pixels lie outside."),
    list(quote(plot_skeleton(skeleton, graph = shifted_graph)),
         "`graph` must be the graph of `skeleton`: its pixels lie outside."),
    list(quote(plot_skeleton(skeleton, col = c(a = "red"))), "`col` has no colour for \"end-end\""),
    list(quote(plot_skeleton(skeleton, lwd = -1)), "`lwd` must be a single number from 0 to 100."),
    list(quote(plot_binary(diag(3), frame = NA)), "`frame` must be TRUE or FALSE."),
    list(quote(plot_binary(diag(3), col = c("white", "grey", "nocolour"))),
         "`col` must be three colours: background, foreground, skeleton, but \"nocolour\" is not a colour."),
    list(quote(plot_distance(-diag(3))), "`image` must hold distances, 0 or more, but its lowest value is -1."),
    list(quote(plot_distance(matrix(c(0, NA, -Inf), 1))), "its lowest value is -Inf."),
    list(quote(plot_distance(diag(3), inf_col = c("x", "y"))), "`inf_col` must be one colour."),
    list(quote(plot_distance(diag(3), skeleton_col = "blurple")), "`skeleton_col` must be one colour, but \"blurple\" is not"),
    list(quote(plot_distance(diag(3), col = c("red", "#12345"))), "`col` must be at least two colours, but \"#12345\" is not"),
    list(quote(plot_distance(diag(3), frame = "yes")), "`frame` must be TRUE or FALSE."),
    list(quote(sketch(diag(3), chars = c(NA, "#", "o"))), "`chars` must be three single characters"),
    list(quote(plot_skeleton(skeleton, cex = "a")), "`cex` must be a single number from 0 to 100."),
    list(quote(plot_skeleton(skeleton, lwd = 1e300)), "`lwd` must be a single number from 0 to 100."),
    list(quote(plot_skeleton(skeleton, junction_col = "nope")), "`junction_col` must be one colour, but \"nope\" is not"),
    list(quote(plot_skeleton(skeleton, image_col = c("white", "nope"))), "`image_col` must be two colours"),
    list(quote(plot_skeleton(skeleton, colour_by = "length", col = c("red", "nope"))),
         "`col` must be at least two colours for a column of numbers, but \"nope\" is not"),
    list(quote(plot_skeleton(skeleton, col = c("end-end" = "nope", "end-junction" = "red", "junction-junction" = "red", cycle = "red"))),
         "\"nope\" is not a colour"),
    list(quote(plot_skeleton(skeleton, frame = NA)), "`frame` must be TRUE or FALSE.")
  )
  skeleton <- thin(vessels)
  shifted_graph <- skeleton_graph(skeleton)
  shifted_graph$paths$row[[1]] <- 0L
  with_png_device(for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "vasko_error", info = deparse(case[[1]]))
  })
})

test_that("sketch() prints one character per pixel, row 1 on top", {
  image <- image_rows(c(0, 1, 1, 0),
                      c(0, 1, 1, 1))
  skeleton <- image_rows(c(0, 0, 1, 0),
                         c(0, 0, 1, 0))
  expect_output(lines <- sketch(image, skeleton), ".#o.\n.#o#", fixed = TRUE)
  expect_identical(lines, c(".#o.", ".#o#"))
  expect_identical(capture.output(sketch(image == 1, chars = c(" ", "X", "+"))), c(" XX ", " XXX"))
  expect_identical(capture.output(sketch(matrix(0L, 0, 4))), character(0))
})

test_that("sketch() shrinks a wide image by blocks, keeping thin lines", {
  image <- image_rows(c(0, 0, 0, 0, 0, 0, 1),
                      c(0, 0, 0, 0, 0, 0, 0),
                      c(0, 1, 1, 1, 1, 0, 0))
  skeleton <- image_rows(c(0, 0, 0, 0, 0, 0, 0),
                         c(0, 0, 0, 0, 0, 0, 0),
                         c(0, 0, 0, 1, 0, 0, 0))
  # Blocks of 3 x 3: the last column and row blocks are partial.
  expect_identical(capture.output(sketch(image, skeleton, width = 3)),
                   c("(3 x 7 image, one character per 3 x 3 block)", "#o#"))
  expect_identical(capture.output(sketch(image, width = 4))[-1],
                   c("...#", "###."))
})
