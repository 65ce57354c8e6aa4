test_that("process_images() gives what lapply() gives, on every backend", {
  images <- list(word = word, holes = holes, bar = image_rows(c(0, 0, 0), c(0, 1, 0), c(0, 0, 0)))
  expected <- lapply(images, thin, method = "zhang_suen")
  expect_identical(process_images(images, method = "zhang_suen", cores = 1), expected)
  expect_identical(process_images(images, method = "zhang_suen", cores = 2), expected)
  job <- vasko:::image_job(thin, list(method = "zhang_suen"), 0.5, FALSE)
  expect_identical(vasko:::run_in_parallel(unname(images), job, 2L, backend = "psock"),
                   unname(expected))
  expect_identical(process_images(unname(images), sum, cores = 2), lapply(unname(images), sum))
  expect_identical(process_images(list(), cores = 2), list())
})

test_that("process_images() reads a folder or a list of files in the workers", {
  skip_if_not_installed("png")
  folder <- tempfile("shapes")
  dir.create(folder)
  png::writePNG(1 - word, file.path(folder, "word.png"))
  png::writePNG(1 - holes, file.path(folder, "holes.PNG"))
  writeLines("not an image", file.path(folder, "notes.txt"))
  expected <- list(holes.PNG = thin(holes), word.png = thin(word))
  expect_identical(process_images(folder, invert = TRUE, cores = 2), expected)
  files <- file.path(folder, c("word.png", "holes.PNG"))
  expect_identical(process_images(files, invert = TRUE, cores = 1), expected[2:1])
  # Arrays that as_binary() takes are binarised first.
  rgb <- array(1 - as.numeric(word), c(dim(word), 3))
  expect_identical(process_images(list(rgb), invert = TRUE, cores = 1), list(thin(word)))
})

test_that("process_images() keeps going past an image that fails", {
  images <- list(good = word, bad = "no such file.png", worse = list(1))
  expect_warning(results <- process_images(images, cores = 2),
                 "2 of 3 images failed: bad, worse.", fixed = TRUE)
  expect_identical(results$good, thin(word))
  expect_s3_class(results$bad, "error")
  expect_match(conditionMessage(results$bad), "`file` does not exist")
  expect_s3_class(results$worse, "error")
})

test_that("process_images() names the argument that is wrong", {
  empty <- tempfile("empty")
  dir.create(empty)
  cases <- list(
    list(quote(process_images(word)), "`images` must be a list of images"),
    list(quote(process_images(empty)), "`images` is a folder without PNG or JPEG files."),
    list(quote(process_images(c("a.png", "b.png"))), "`images` names files that do not exist: a.png, b.png"),
    list(quote(process_images(list(word), cores = 0)), "`cores` must be a single whole number of at least 1."),
    list(quote(process_images(list(word), cores = 1.5)), "`cores` must be"),
    list(quote(process_images(list(word), threshold = "x")), "`threshold` must be"),
    list(quote(process_images(list(word), invert = NA)), "`invert` must be TRUE or FALSE.")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("process_images() uses at most two cores under R CMD check", {
  old_limit <- Sys.getenv("_R_CHECK_LIMIT_CORES_", NA)
  on.exit(if (is.na(old_limit)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_") else
    Sys.setenv(`_R_CHECK_LIMIT_CORES_` = old_limit))
  Sys.setenv(`_R_CHECK_LIMIT_CORES_` = "TRUE")
  expect_lte(vasko:::worker_count(NULL, 100), 2L)
  expect_identical(vasko:::worker_count(8, 3), 3L)
})
