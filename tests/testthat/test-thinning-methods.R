# What every thinning method shares, as one table of cases crossed with the
# methods.
methods_under_test <- thinning_methods()

# A random image of 3 to 16 pixels a side with a sprinkle of odd values.
random_odd_image <- function(odd_share) {
  random_image(sample(3:16, 1), sample(3:16, 1), sample(c("noise", "blobs", "bars"), 1),
               odd_values = c(2L, -1L, NA_integer_), odd_share = odd_share)
}

test_that("thinning methods leave images without a removable pixel unchanged", {
  fixtures <- list(
    empty_rows = matrix(integer(0), 0, 5),
    empty_cols = matrix(integer(0), 5, 0),
    one_by_one = matrix(1L, 1, 1),
    two_rows = matrix(1L, 2, 9),
    two_cols = matrix(1L, 9, 2),
    row_vector = matrix(c(0L, 1L, 1L, 1L, 0L), 1, 5),
    all_zero = matrix(0L, 7, 6),
    all_one = matrix(1L, 7, 6),
    lone_pixel = image_rows(c(0, 0, 0), c(0, 1, 0), c(0, 0, 0)),
    # One pixel wide already: middles and ends must all stay.
    straight_lines = image_rows(
      c(0, 0, 0, 0, 0, 0, 0, 0),
      c(0, 1, 1, 1, 1, 0, 0, 0),
      c(0, 0, 0, 0, 0, 0, 1, 0),
      c(0, 0, 0, 0, 0, 0, 1, 0),
      c(0, 0, 0, 0, 0, 0, 1, 0),
      c(0, 0, 0, 0, 0, 0, 0, 0)
    ),
    diagonals = image_rows(
      c(0, 0, 0, 0, 0, 0, 0, 0, 0),
      c(0, 1, 0, 0, 0, 0, 0, 0, 0),
      c(0, 0, 1, 0, 0, 0, 0, 1, 0),
      c(0, 0, 0, 1, 0, 0, 1, 0, 0),
      c(0, 0, 0, 0, 0, 1, 0, 0, 0),
      c(0, 0, 0, 0, 0, 0, 0, 0, 0)
    )
  )
  for (method in methods_under_test) {
    for (name in names(fixtures)) {
      img <- fixtures[[name]]
      expect_identical(thin_literal(img, method), img, info = paste(method, name))
    }
  }
})

test_that("thinning methods honour max_iter <= 0 and NA at the routine", {
  img <- random_image(12, 12, "blobs")
  for (method in methods_under_test) {
    routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
    for (limit in list(0L, -3L, NA_integer_)) {
      expect_identical(routine(img, limit), img, info = paste(method, limit))
    }
  }
})

test_that("thinning methods change only interior pixels that hold exactly 1, and only to 0", {
  set.seed(7)
  for (method in methods_under_test) {
    for (i in 1:30) {
      img <- random_odd_image(odd_share = 0.1)
      dimnames(img) <- list(paste0("r", seq_len(nrow(img))), paste0("c", seq_len(ncol(img))))
      before <- serialize(img, NULL)
      out <- thin_literal(img, method)
      expect_identical(serialize(img, NULL), before)
      expect_identical(attributes(out), attributes(img))
      changed <- which(is.na(out) != is.na(img) | (!is.na(img) & out != img), arr.ind = TRUE)
      if (length(changed) > 0) {
        expect_true(all(img[changed] == 1L), info = method)
        expect_true(all(out[changed] == 0L), info = method)
        expect_true(all(changed[, 1] > 1 & changed[, 1] < nrow(img) &
                        changed[, 2] > 1 & changed[, 2] < ncol(img)), info = method)
      }
    }
  }
})

test_that("thinning methods leave a converged result unchanged", {
  set.seed(8)
  for (method in methods_under_test) {
    for (i in 1:20) {
      img <- random_odd_image(odd_share = 0.05)
      skeleton <- thin_literal(img, method)
      expect_identical(thin_literal(skeleton, method), skeleton, info = paste(method, i))
    }
  }
})
