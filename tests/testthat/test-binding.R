# The boundary between R and the compiled routines.

routine_error <- function(expr) {
  tryCatch({ expr; NULL }, error = function(e) e)
}

test_that("registered routines turn bad arguments into Rcpp's conditions", {
  zs <- vasko:::zhang_suen_cpp
  img <- matrix(0L, 3, 3)
  cases <- list(
    list(quote(zs(img, c(1, 2))), "Expecting a single value: [extent=2].", "Rcpp::not_compatible"),
    list(quote(zs(img, NULL)), "Expecting a single value: [extent=0].", "Rcpp::not_compatible"),
    list(quote(zs(img, "5")), "Not compatible with requested type: [type=character; target=integer].", "Rcpp::not_compatible"),
    list(quote(zs(img, list(1))), "Not compatible with requested type: [type=list; target=integer].", "Rcpp::not_compatible"),
    list(quote(zs(1:9, 1L)), "Not a matrix.", "Rcpp::not_a_matrix"),
    list(quote(zs(array(0L, c(2, 2, 2)), 1L)), "Not a matrix.", "Rcpp::not_a_matrix"),
    list(quote(zs(NULL, 1L)), "Not compatible with requested type: [type=NULL; target=integer].", "Rcpp::not_compatible"),
    list(quote(zs(matrix("a", 3, 3), 1L)), "Not compatible with requested type: [type=character; target=integer].", "Rcpp::not_compatible"),
    list(quote(zs(data.frame(a = 1:3), 1L)), "Not compatible with requested type: [type=list; target=integer].", "Rcpp::not_compatible"),
    # The second argument is converted first.
    list(quote(zs(1:9, 1:2)), "Expecting a single value: [extent=2].", "Rcpp::not_compatible")
  )
  for (case in cases) {
    err <- routine_error(eval(case[[1]]))
    expect_s3_class(err, "error")
    expect_identical(conditionMessage(err), case[[2]])
    expect_identical(class(err), c(case[[3]], "C++Error", "error", "condition"))
  }
})

test_that("a condition from the routines has message, call and a NULL cppstack", {
  err <- routine_error(vasko:::zhang_suen_cpp(1:9, 1L))
  expect_named(unclass(err), c("message", "call", "cppstack"))
  expect_null(err$cppstack)
  err <- routine_error(vasko:::distance_transform_cpp(matrix(0L, 2, 2), 7L))
  expect_named(unclass(err), c("message", "call", "cppstack"))
  expect_null(err$cppstack)
})

test_that("the iteration limit follows R's coercion", {
  img <- matrix(0L, 5, 7)
  img[2:4, 2:6] <- 1L
  once <- vasko:::zhang_suen_cpp(img, 1L)
  expect_identical(vasko:::zhang_suen_cpp(img, 1.9), once)
  expect_identical(vasko:::zhang_suen_cpp(img, TRUE), once)
  expect_identical(vasko:::zhang_suen_cpp(img, NA), img)
  expect_identical(vasko:::zhang_suen_cpp(img, NA_integer_), img)
})

test_that("logical and double images are coerced to integer before the matrix check", {
  img <- matrix(0L, 5, 7)
  img[2:4, 2:6] <- 1L
  expected <- vasko:::zhang_suen_cpp(img, 10L)
  expect_identical(vasko:::zhang_suen_cpp(img == 1L, 10L), expected)
  expect_identical(vasko:::zhang_suen_cpp(img * 1.0, 10L), expected)
  lgl <- matrix(c(TRUE, FALSE, NA, TRUE), 2, 2)
  expect_identical(vasko:::zhang_suen_cpp(lgl, 1L), matrix(c(1L, 0L, NA, 1L), 2, 2))
})

test_that("only registered names reach the library", {
  expect_error(.Call("zhang_suen_cpp", matrix(0L, 3, 3), 1L, PACKAGE = "vasko"))
  expect_error(.Call("R_init_vasko", NULL, PACKAGE = "vasko"))
  expect_error(.Call(vasko:::`_vasko_medial_axis_cpp`, matrix(0L, 3, 3), 1L),
               "Incorrect number of arguments")
  routines <- getDLLRegisteredRoutines("vasko")$.Call
  expected <- c(distance_transform_cpp = 2L, euclidean_distance_cpp = 2L, guo_hall_cpp = 2L,
                hilditch_cpp = 2L, holt_cpp = 2L, k3m_cpp = 2L, lee_cpp = 2L,
                local_thickness_cpp = 2L, medial_axis_cpp = 1L,
                medial_axis_with_spacing_cpp = 2L, nearest_background_cpp = 2L,
                opta_cpp = 2L, prune_skeleton_cpp = 4L, skeleton_classes_cpp = 1L,
                skeleton_graph_cpp = 2L, zhang_suen_cpp = 2L)
  names(expected) <- paste0("_vasko_", names(expected))
  counts <- vapply(routines, function(r) r$numParameters, integer(1))
  # These routines keep their arguments; others may be added beside them.
  expect_identical(counts[names(expected)], expected)
})
