test_that("thin() checks its arguments in R, with classed errors", {
  img <- matrix(0L, 3, 3)
  cases <- list(
    list(quote(thin(img, "bogus")), "vasko_error_choice",
         "`method` must be one of \"zhang_suen\", \"guo_hall\""),
    list(quote(thin(img, border = "wrap")), "vasko_error_choice", "`border` must be one of"),
    list(quote(thin(img, max_iter = c(1, 2))), "vasko_error_number", "`max_iter` must be a single"),
    list(quote(thin(img, max_iter = -1)), "vasko_error_number", "`max_iter` must be a single"),
    list(quote(thin(img, max_iter = NA)), "vasko_error_number", "`max_iter` must be a single"),
    list(quote(thin(img, max_iter = 1.5)), "vasko_error_number", "`max_iter` must be a single"),
    list(quote(thin(img, max_iter = "3")), "vasko_error_number", "`max_iter` must be a single"),
    list(quote(thin(img, .raw = NA)), "vasko_error_flag", "`.raw` must be TRUE or FALSE."),
    list(quote(thin(1:9)), "vasko_error_image", "`image` must be a binary image"),
    list(quote(thin(matrix("1", 3, 3))), "vasko_error_image", "`image` must be a binary image"),
    list(quote(thin(data.frame(x = 1))), "vasko_error_image", "`image` must be a binary image"),
    list(quote(thin(matrix(c(0, 0.5), 1))), "vasko_error_image", "values run from 0 to 0.5"),
    list(quote(thin(matrix("1", 3, 3), .raw = TRUE)), "vasko_error_image", "`image` must be")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[3]], fixed = TRUE, class = case[[2]])
  }
})

test_that("thin() runs to convergence by default and stops at max_iter", {
  img <- matrix(0L, 9, 9)
  img[2:8, 2:8] <- 1L
  full <- thin(img)
  expect_identical(thin(full), full)
  expect_identical(thin(img, max_iter = 0), img)
  expect_false(identical(thin(img, max_iter = 1), full))
  expect_identical(thin(img, max_iter = 1e12), full)
})

test_that("thin() thins shapes cut by the image's edge up to the edge", {
  # A 3-pixel-thick bar running off the left and right edges.
  bar <- image_rows(c(0, 0, 0, 0, 0, 0, 0),
                    c(1, 1, 1, 1, 1, 1, 1),
                    c(1, 1, 1, 1, 1, 1, 1),
                    c(1, 1, 1, 1, 1, 1, 1),
                    c(0, 0, 0, 0, 0, 0, 0))
  # Outside the image is background, so the line's ends are peeled too.
  midline <- image_rows(c(0, 0, 0, 0, 0, 0, 0),
                        c(0, 0, 0, 0, 0, 0, 0),
                        c(0, 1, 1, 1, 1, 1, 0),
                        c(0, 0, 0, 0, 0, 0, 0),
                        c(0, 0, 0, 0, 0, 0, 0))
  expect_identical(thin(bar, "guo_hall"), midline)
  # Kept literally, the outermost columns stay whole.
  kept <- thin(bar, "guo_hall", border = "keep")
  expect_identical(kept[, c(1, 7)], bar[, c(1, 7)])
  for (method in thinning_methods()) {
    expect_lt(sum(thin(bar, method)), sum(kept), label = method)
  }
})

test_that("thin(border = \"background\") is thinning on a background margin, cropped", {
  set.seed(71)
  for (i in 1:60) {
    img <- random_image(sample(1:12, 1), sample(1:12, 1), sample(c("noise", "blobs", "bars"), 1))
    method <- sample(thinning_methods(), 1)
    limit <- sample(c(1, 2, Inf), 1)
    padded <- matrix(0L, nrow(img) + 2, ncol(img) + 2)
    padded[seq_len(nrow(img)) + 1, seq_len(ncol(img)) + 1] <- img
    expected <- thin(padded, method, limit, border = "keep")[seq_len(nrow(img)) + 1,
                                                             seq_len(ncol(img)) + 1, drop = FALSE]
    expect_identical(thin(img, method, limit), expected, info = paste(method, "case", i))
    # With a background margin already there, the two borders agree.
    expect_identical(thin(padded, method, limit), thin(padded, method, limit, border = "keep"),
                     info = paste(method, "case", i))
  }
})

test_that("thin() returns a plain 0/1 matrix with the input's dimnames", {
  img <- matrix(1L, 3, 4, dimnames = list(letters[1:3], LETTERS[1:4]))
  attr(img, "note") <- "scan 7"
  for (border in c("background", "keep")) {
    out <- thin(img, border = border)
    expect_identical(names(attributes(out)), c("dim", "dimnames"), info = border)
    expect_identical(dimnames(out), dimnames(img))
    expect_identical(thin(img == 1, border = border), out, info = border)
    expect_identical(thin(img * 255, border = border), out, info = border)
  }
  # .raw keeps the compiled routine's own result, attributes and odd values.
  odd <- img
  odd[2, 2] <- 2L
  expect_identical(thin(odd, border = "keep", .raw = TRUE), vasko:::zhang_suen_cpp(odd, .Machine$integer.max))
  for (shape in list(c(0, 3), c(3, 0))) {
    empty <- matrix(integer(0), shape[[1]], shape[[2]])
    expect_identical(thin(empty), empty)
  }
})

test_that("thinning_methods() lists every method, the default first", {
  expect_identical(thinning_methods()[1], "zhang_suen")
  expect_setequal(thinning_methods(),
                  c("zhang_suen", "guo_hall", "hilditch", "k3m", "lee", "holt", "opta"))
})
