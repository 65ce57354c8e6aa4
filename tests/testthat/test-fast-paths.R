# The fast paths for 0/1 images must give exactly what the literal paths give.

test_that("fast path neighbourhood codes follow the P2 ... P9 naming", {
  h <- fast_path_harness()
  codes <- vapply(0:255, function(code) h$centre_code(image_of_code(code)), integer(1))
  expect_identical(codes, 0:255)
})

test_that("fast path tables agree with the rules on all 256 neighbourhoods", {
  h <- fast_path_harness()
  images <- lapply(0:255, image_of_code)
  for (method in names(fast_path_rules)) {
    tables <- h[[paste0(method, "_tables")]]()
    rule <- h[[paste0(method, "_rule")]]
    for (pass in seq_len(ncol(tables)) - 1L) {
      expected <- vapply(images, rule, logical(1), pass = pass)
      expect_identical(tables[, pass + 1], expected, info = paste(method, "pass", pass))
      expect_true(any(expected), info = paste(method, "pass", pass))
    }
  }
})

test_that("window lookups agree with the rules, also next to the image edges", {
  h <- fast_path_harness()
  set.seed(6)
  images <- lapply(1:600, function(i) {
    nr <- sample(3:7, 1); nc <- sample(3:7, 1)
    matrix(as.integer(rbinom(nr * nc, 1, runif(1, 0.3, 0.9))), nr, nc)
  })
  for (method in names(fast_path_window_rules)) {
    agrees <- h[[paste0(method, "_lookup_agrees")]]
    disagreeing <- vapply(images, function(img) {
      !all(agrees(img)[-c(1, nrow(img)), -c(1, ncol(img))])
    }, logical(1))
    expect_identical(which(disagreeing), integer(0), info = method)
  }
})

# Cases where the two sides differ, so that a failure names them.
mismatched_cases <- function(images, limits, left, right) {
  same <- vapply(seq_along(images), function(i) {
    identical(left(images[[i]], limits[i]), right(images[[i]], limits[i]))
  }, logical(1))
  which(!same)
}

test_that("fast paths match the literal paths on random 0/1 images", {
  h <- fast_path_harness()
  set.seed(7)
  images <- c(lapply(1:1500, function(i) random_binary_image(24)),
              lapply(1:60, function(i) random_binary_image(60)))
  limits <- sample(c(1L, 2L, 3L, .Machine$integer.max), length(images), replace = TRUE,
                   prob = c(1, 1, 1, 5))
  for (method in fast_path_methods) {
    literal <- h[[paste0(method, "_literal_path")]]
    routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
    expect_identical(mismatched_cases(images, limits, h[[paste0(method, "_fast_path")]], literal),
                     integer(0), info = method)
    expect_identical(mismatched_cases(images, limits, routine, literal), integer(0),
                     info = paste(method, "routine"))
  }
})

test_that("fast paths handle the worst cases and the image edges like the literal paths", {
  h <- fast_path_harness()
  solid <- matrix(1L, 40, 33)
  framed <- solid; framed[c(1, 40), ] <- 0L; framed[, c(1, 33)] <- 0L
  cases <- list(solid = solid, framed = framed, tall = matrix(1L, 3, 50),
                wide = matrix(1L, 50, 3), checker = outer(1:30, 1:30, function(r, c) (r + c) %% 2L))
  for (method in fast_path_methods) {
    for (name in names(cases)) {
      img <- cases[[name]]
      storage.mode(img) <- "integer"
      for (limit in c(0L, 1L, .Machine$integer.max)) {
        expect_identical(h[[paste0(method, "_fast_path")]](img, limit),
                         h[[paste0(method, "_literal_path")]](img, limit),
                         info = paste(method, name, limit))
      }
    }
  }
})

test_that("images holding other values take the literal path", {
  h <- fast_path_harness()
  set.seed(8)
  images <- lapply(1:300, function(i) {
    img <- random_binary_image(16)
    hit <- sample(length(img), sample(1:3, 1), replace = TRUE)
    img[hit] <- sample(c(2L, -1L, NA_integer_, .Machine$integer.max), length(hit), replace = TRUE)
    img
  })
  limits <- rep(.Machine$integer.max, length(images))
  for (method in fast_path_methods) {
    routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
    expect_identical(mismatched_cases(images, limits, routine, h[[paste0(method, "_literal_path")]]),
                     integer(0), info = method)
  }
})

