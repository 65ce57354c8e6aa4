test_that("old names warn with a deprecation condition and give the new names' results", {
  spur <- image_rows(c(0, 0, 0, 1, 0, 0, 0), c(1, 1, 1, 1, 1, 1, 1), c(0, 0, 0, 0, 0, 0, 0))
  cases <- list(
    classify_skeleton = list(new = skeleton_classify, args = list(spur)),
    prune_skeleton = list(new = skeleton_prune, args = list(spur, 2)),
    prune_skeleton_all_arguments = list(
      old = "prune_skeleton", new = skeleton_prune,
      args = list(spur, min_length = 5, max_iter = Inf, short_components = "drop", spacing = c(2, 1)))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    old <- get(if (is.null(case$old)) name else case$old, envir = asNamespace("vasko"))
    warning <- expect_warning(result <- do.call(old, case$args), class = "vasko_deprecated")
    expect_s3_class(warning, c("vasko_warning_deprecated", "deprecatedWarning"))
    expect_match(conditionMessage(warning), "is deprecated; use `skeleton_", fixed = TRUE)
    expect_identical(result, do.call(case$new, case$args), info = name)
  }
  # Defaults and errors stay those of the new name.
  expect_identical(formals(prune_skeleton), formals(skeleton_prune))
  expect_error(suppressWarnings(prune_skeleton(spur, -1)), "`min_length`", class = "vasko_error")
})

test_that("plot_distance(distance = ) warns as deprecated and draws what `image` draws", {
  map <- distance_transform(image_rows(c(0, 1, 1, 0), c(0, 1, 1, 0), c(1, 1, 1, 1)))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  warning <- expect_warning(old <- plot_distance(distance = map, legend = FALSE),
                            class = "vasko_deprecated")
  expect_s3_class(warning, c("vasko_warning_deprecated", "deprecatedWarning"))
  expect_match(conditionMessage(warning), "`plot_distance(distance = )` is deprecated; use `plot_distance(image = )`",
               fixed = TRUE)
  expect_identical(conditionCall(warning)[[1]], quote(plot_distance))
  expect_null(old)
  expect_identical(
    drawn_colours(dim(map), function() suppressWarnings(plot_distance(distance = map), classes = "vasko_deprecated")),
    drawn_colours(dim(map), function() plot_distance(map)))
  # Errors name the new argument; both names at once are refused.
  expect_error(suppressWarnings(plot_distance(distance = -map)), "`image` must hold distances",
               class = "vasko_error_image")
  expect_error(plot_distance(map, distance = map), "`distance` is its old name", class = "vasko_error")
})

test_that("threshold_local(x = ) warns as deprecated and gives what `image` gives", {
  grey <- outer(1:9, 1:11, function(r, c) (r * 7 + c * 3) %% 10 / 10)
  warning <- expect_warning(old <- threshold_local(x = grey, window = 5, method = "mean"),
                            class = "vasko_deprecated")
  expect_s3_class(warning, c("vasko_warning_deprecated", "deprecatedWarning"))
  expect_match(conditionMessage(warning),
               "`threshold_local(x = )` is deprecated; use `threshold_local(image = )`", fixed = TRUE)
  expect_identical(conditionCall(warning)[[1]], quote(threshold_local))
  expect_identical(old, threshold_local(image = grey, window = 5, method = "mean"))
  expect_identical(threshold_local(grey, 5), threshold_local(image = grey, window = 5))
  # Errors name the new argument; both names at once are refused.
  grey[2, 3] <- NA
  expect_error(suppressWarnings(threshold_local(x = grey)), "`image` must hold finite values",
               class = "vasko_error_image")
  expect_error(threshold_local(grey, x = grey), "`x` is its old name", class = "vasko_error")
})
