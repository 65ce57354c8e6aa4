test_that("k3m tables hold exactly their listed codes", {
  # Columns: the border list, phases 1 to 5, the final list; rows: codes 0 ... 255.
  lists <- vasko:::thinning_rule_tables_cpp("k3m")$literal
  listed <- apply(lists, 2, function(holds) which(holds) - 1L, simplify = FALSE)
  tables <- list(border = listed[[1]], phases = listed[2:6], final = listed[[7]])

  expect_identical(tables$border, as.integer(k3m_border_weights))
  expect_identical(tables$final, tables$border)
  expect_identical(tables$phases, lapply(k3m_phase_weights, as.integer))
  expect_identical(lengths(tables$phases), c(8L, 16L, 24L, 32L, 38L))
  expect_length(tables$border, 48)
  nested <- c(tables$phases, list(tables$border))
  for (k in 1:5) expect_true(all(nested[[k]] %in% nested[[k + 1]]), info = k)

  # Independently of the lists: the border codes are the single runs of 2 to
  # 7 neighbours round the pixel, phase k's the runs of 3 to k + 2, and
  # phase 5 leaves out 127 and 223.
  runs <- function(lengths) {
    sort(unique(unlist(lapply(lengths, function(len) {
      vapply(0:7, function(start) sum(2^((start + seq_len(len) - 1) %% 8)), numeric(1))
    }))))
  }
  expect_identical(tables$border, as.integer(runs(2:7)))
  for (k in 1:4) expect_identical(tables$phases[[k]], as.integer(runs(3:(k + 2))), info = k)
  expect_identical(tables$phases[[5]], as.integer(setdiff(runs(3:7), c(127, 223))))
})

test_that("k3m runs its final phase after the iterations with a budget of max_iter passes", {
  # No marked pixel matches a phase, so the iterations stop at once; each
  # final pass then clips one pixel off the foot.
  foot <- image_rows(
    c(0, 0, 0, 0),
    c(0, 1, 0, 0),
    c(0, 1, 0, 0),
    c(0, 1, 1, 0),
    c(0, 0, 1, 0),
    c(0, 0, 0, 0)
  )
  one_pass <- foot
  one_pass[5, 3] <- 0L
  two_passes <- one_pass
  two_passes[4, 3] <- 0L
  expect_identical(thin_literal(foot, "k3m", max_iter = 1), one_pass)
  expect_identical(thin_literal(foot, "k3m", max_iter = 2), two_passes)
  expect_identical(thin_literal(foot, "k3m"), two_passes)
})

test_that("k3m counts every non-zero neighbour as foreground", {
  square <- two_by_two
  for (odd in c(2L, -1L, NA_integer_)) {
    img <- square
    img[3, 3] <- odd
    # As foreground the odd pixel gives the top left pixel a run of three
    # (deleted in phase 1) and later the top right one a run of two
    # (deleted in the final phase); it is never deleted itself.
    expected <- matrix(0L, 4, 4)
    expected[3, 2] <- 1L
    expected[3, 3] <- odd
    expect_no_warning(out <- thin_literal(img, "k3m"))
    expect_identical(out, expected, info = odd)
  }
})
