# The table of thinning methods and the door to each method's two paths.

test_that("thinning_methods() lists the compiled table, as thin() accepts it", {
  expect_identical(thinning_methods(), eval(formals(thin)$method))
})

test_that("thinning_path_cpp() runs the path asked for, and refuses what it cannot run", {
  img <- matrix(0L, 6, 6)
  img[2:5, 2:5] <- 1L
  for (method in thinning_methods()) {
    expect_identical(vasko:::thinning_path_cpp(img, method, 100L, "auto"), thin(img, method))
    expect_identical(vasko:::thinning_path_cpp(img, method, 100L, "literal"),
                     vasko:::thinning_path_cpp(img, method, 100L, "fast"), info = method)
  }
  odd <- img
  odd[3, 3] <- 2L
  expect_error(vasko:::thinning_path_cpp(odd, "lee", 1L, "fast"),
               "The fast path takes only images of 0 and 1.", fixed = TRUE)
  expect_error(vasko:::thinning_path_cpp(img, "skeletonize", 1L, "auto"), "Unknown thinning method")
  expect_error(vasko:::thinning_path_cpp(img, "lee", 1L, "quick"), "Unknown path")
})
