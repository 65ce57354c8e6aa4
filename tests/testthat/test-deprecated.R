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
