# thin() hands integer images straight to the compiled code, which thins
# them when they hold only 0 and 1 and otherwise leaves them to the input
# check. Every kind of input must come out as through the check alone.

test_that("thin() gives the same on integer, logical and double 0/1 images", {
  set.seed(41)
  images <- c(lapply(1:40, function(i) random_binary_image(30)),
              list(matrix(1L, 1, 1), matrix(c(1L, 1L, 0L, 1L), 2)))
  for (method in thinning_methods()) {
    for (border in c("background", "keep")) {
      for (img in images) {
        storage.mode(img) <- "integer"
        expected <- thin(img == 1L, method = method, border = border)
        expect_identical(thin(img, method = method, border = border), expected,
                         info = paste(method, border))
        expect_identical(thin(img + 0, method = method, border = border, max_iter = 2),
                         thin(img, method = method, border = border, max_iter = 2),
                         info = paste(method, border, "double"))
      }
    }
  }
})

test_that("thin() checks integer images of other values as before", {
  bar <- matrix(0L, 6, 8); bar[2:5, 2:7] <- 1L
  named <- bar; dimnames(named) <- list(letters[1:6], LETTERS[1:8])
  expect_identical(dimnames(thin(named)), dimnames(named))
  expect_identical(thin(bar * 255L), thin(bar))
  expect_identical(thin(bar * 255L, border = "keep"), thin(bar, border = "keep"))
  expect_error(thin(replace(bar, 3, 2L)), class = "vasko_error_image")
  expect_error(thin(replace(bar, 3, NA)), class = "vasko_error_image")
  # The image is checked before the iteration limit, for every image.
  expect_error(thin(replace(bar, 3, 2L), max_iter = -1), class = "vasko_error_image")
  expect_error(thin(bar, max_iter = -1), "max_iter")
  # Other values with .raw = TRUE still reach the literal rule.
  raw <- replace(bar, 20, 2L)
  expect_identical(thin(raw, border = "keep", .raw = TRUE),
                   vasko:::thinning_path_cpp(raw, "zhang_suen", .Machine$integer.max, "literal"))
  # The compiled side leaves such an image alone, and says so.
  for (border in c("keep", "background")) for (method in c("k3m", "lee")) {
    expect_identical(vasko:::thin_image_cpp(raw, method, 1L, border, TRUE),
                     list(status = "not_binary", result = NULL))
    expect_identical(vasko:::thin_image_cpp(bar, method, 1L, border, TRUE),
                     list(status = "ok", result = thin(bar, method, 1, border)))
  }
  expect_error(vasko:::thin_image_cpp(bar, "lee", 1L, "pad", TRUE), "Unknown border")
  expect_error(vasko:::thin_image_cpp(bar, "skeletonize", 1L, "keep", TRUE),
               "Unknown thinning method passed to thin_image_cpp")
  expect_identical(dim(thin(matrix(integer(0), 0, 3))), c(0L, 3L))
})
