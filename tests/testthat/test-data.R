test_that("the bundled images are 0/1 integer matrices with a background margin", {
  for (name in c("word", "handwriting", "vessels", "holes", "mixed")) {
    image <- get(name, envir = asNamespace("vasko"))
    expect_true(is.matrix(image) && is.integer(image), label = name)
    expect_identical(sort(unique(as.vector(image))), c(0L, 1L), label = name)
    border <- c(image[1, ], image[nrow(image), ], image[, 1], image[, ncol(image)])
    expect_true(all(border == 0L), label = name)
    expect_true(all(dim(image) <= 300L), label = name)
  }
})
