# Worked examples and the literal references of the seven thinning
# methods, as tables: one row per method and case.

test_that("thinning methods give the results of the worked examples", {
  # OPTA leaves the two diagonals of a 5 x 5 block.
  opta_diagonals <- matrix(0L, 7, 7)
  opta_diagonals[cbind(c(2:6, 2:6), c(2:6, 6:2))] <- 1L
  # ... and of a 3 x 7 bar, the middle row between its four corners.
  opta_bar <- filled(5, 9, 3, 3:7)
  opta_bar[cbind(c(2, 2, 4, 4), c(2, 8, 2, 8))] <- 1L
  # method, input, max_iter, expected (NULL: the input itself); where the
  # result is not plain, a comment says how it follows from the rules.
  worked <- list(
    list("zhang_suen", two_by_two, Inf, matrix(0L, 4, 4)),
    list("zhang_suen", block_3x5, Inf, filled(5, 7, 3, 3:4)),
    list("zhang_suen", block_3x5, 1, filled(5, 7, 3, 3:4)),
    # Isolated pixels and line ends survive; all-one images have no border to erode.
    list("zhang_suen", image_rows(c(0, 0, 0, 0, 0), c(0, 1, 0, 0, 0), c(0, 0, 0, 0, 0),
                                  c(0, 0, 1, 1, 1), c(0, 0, 0, 0, 0)), Inf, NULL),
    list("zhang_suen", matrix(1L, 6, 5), Inf, NULL),

    # Sub-iteration 0 takes all but the south-west pixel, which then has a
    # single neighbour pair and survives.
    list("guo_hall", two_by_two, Inf, filled(4, 4, 3, 2)),
    list("guo_hall", block_3x5, Inf, filled(5, 7, 3, 3:5)),
    list("guo_hall", block_3x5, 1, filled(5, 7, 3, 3:5)),

    list("hilditch", block_3x3, Inf, filled(5, 5, 3, 3)),
    list("hilditch", block_5x5, 1, filled(7, 7, 3:5, 3:5)),
    list("hilditch", block_5x5, 2, filled(7, 7, 4, 4)),
    list("hilditch", block_5x5, Inf, filled(7, 7, 4, 4)),
    # The lower middle pixel is saved by the north test: its north neighbour
    # has crossing number 1. Without it the whole bar would go at once.
    list("hilditch", filled(5, 5, 3:4, 2:4), Inf, filled(5, 5, 4, 3)),

    # Phase 1 takes the four corners. In phase 2 the top middle pixel goes
    # first, so the left and right ones, scanned after it, no longer match;
    # the bottom middle still does. Judged on the image as the scan began,
    # all four would go.
    list("k3m", block_3x3, Inf, filled(5, 5, 3, 2:4)),
    list("k3m", block_3x3, 1, filled(5, 5, 3, 2:4)),

    # North pass: top row; east: (2, 3), (3, 3); south: (3, 1), (3, 2); west:
    # nothing, as (2, 1) is left a line end. Rows and columns counted from 0.
    list("lee", block_3x3, Inf, filled(5, 5, 3, 2:3)),
    list("lee", block_5x5, 1, filled(7, 7, 3:5, 3:5)),
    list("lee", block_5x5, 2, filled(7, 7, 4, 3:4)),
    list("lee", block_5x5, Inf, filled(7, 7, 4, 3:4)),
    list("lee", bar_3x7, Inf, filled(5, 9, 3, 2:7)),

    # Every border pixel of a 3 x 3 block is an edge pixel with no survival
    # condition; the centre (B = 8) is not an edge pixel.
    list("holt", block_3x3, Inf, filled(5, 5, 3, 3)),
    list("holt", block_3x3, 1, filled(5, 5, 3, 3)),
    # In a 2 x 2 square the north-west pixel survives by (c): its east, south
    # and south-east neighbours are edge pixels. The other three are deleted.
    list("holt", two_by_two, Inf, filled(4, 4, 2, 2)),

    # West, east, north and south pass each take one side's middle pixel.
    list("opta", block_3x3, Inf, image_rows(
      c(0, 0, 0, 0, 0),
      c(0, 1, 0, 1, 0),
      c(0, 0, 1, 0, 0),
      c(0, 1, 0, 1, 0),
      c(0, 0, 0, 0, 0)
    )),
    list("opta", block_5x5, 1, image_rows(
      c(0, 0, 0, 0, 0, 0, 0),
      c(0, 1, 0, 0, 0, 1, 0),
      c(0, 0, 1, 1, 1, 0, 0),
      c(0, 0, 1, 1, 1, 0, 0),
      c(0, 0, 1, 1, 1, 0, 0),
      c(0, 1, 0, 0, 0, 1, 0),
      c(0, 0, 0, 0, 0, 0, 0)
    )),
    list("opta", block_5x5, 2, opta_diagonals),
    list("opta", block_5x5, Inf, opta_diagonals),
    list("opta", bar_3x7, Inf, opta_bar)
  )
  for (case in worked) {
    method <- case[[1]]; input <- case[[2]]; max_iter <- case[[3]]
    expected <- if (is.null(case[[4]])) input else case[[4]]
    expect_identical(thin_literal(input, method, max_iter = max_iter), expected,
                     info = paste(method, "max_iter", max_iter, paste(dim(input), collapse = " x ")))
  }
})

test_that("thinning methods read odd neighbour values as their rules say", {
  # method, 3 x 3 image, whether its centre (the only interior pixel) goes.
  # Lee: the centre has background only to the north, if that value is
  # exactly 0.
  lee_north <- function(p2) image_rows(c(0, p2, 0), c(1, 1, 1), c(1, 1, 1))
  # OPTA, west pass only (north, east and south are set). Factor 1 of the
  # west edge condition is P2 + (1 - P9) = 2 - P9, which must stay > 0 after
  # wrapping: NA and values near it wrap past 2^31 to a negative sum.
  opta_north_west <- function(p9) image_rows(c(p9, 1, 0), c(0, 1, 1), c(0, 1, 0))
  # P6 = -1 makes the direct-neighbour sum 1, so the sum test passes, but
  # factor 4, P6 + (1 - P7) = -P7, holds only for negative P7; the south
  # side is not tested as P6 is not 0.
  opta_south_west <- function(p7) image_rows(c(0, 1, 0), c(0, 1, 1), c(p7, -1, 1))
  centre <- list(
    list("lee", lee_north(0), TRUE),
    list("lee", lee_north(-1), FALSE),
    list("lee", lee_north(2), FALSE),
    # Two NA neighbours add up to 2^32, which wraps to 0: B = 2, so the
    # centre goes in the north pass.
    list("lee", image_rows(c(0, 0, 0), c(NA, 1, NA), c(1, 1, 0)), TRUE),
    list("opta", opta_north_west(0), TRUE),
    list("opta", opta_north_west(1), TRUE),
    list("opta", opta_north_west(-1), TRUE),
    list("opta", opta_north_west(2), FALSE),
    list("opta", opta_north_west(3), FALSE),
    list("opta", opta_north_west(NA), FALSE),
    list("opta", opta_north_west(-2147483647), FALSE),
    list("opta", opta_north_west(-2147483646), FALSE),
    list("opta", opta_north_west(-2147483645), TRUE),
    list("opta", opta_south_west(0), FALSE),
    list("opta", opta_south_west(1), FALSE),
    list("opta", opta_south_west(-1), TRUE)
  )
  for (case in centre) {
    img <- case[[2]]
    expected <- img
    if (case[[3]]) expected[2, 2] <- 0L
    expect_identical(thin_literal(img, case[[1]]), expected,
                     info = paste(case[[1]], paste(img, collapse = " ")))
  }
})

test_that("guo_hall and k3m count every non-zero neighbour as set", {
  for (case in list(list("guo_hall", 44), list("k3m", 45))) {
    expect_odd_frame_counts_as_one(case[[1]], seed = case[[2]])
  }
})

# Each compiled routine against its slow reference (helper-<method>.R) on
# random images, odd values in every third case: the seed, the odd values
# and their share, and the number of cases.
reference_cases <- list(
  zhang_suen = list(zhang_suen_reference, seed = 20261220, cases = 120),
  guo_hall = list(guo_hall_reference, seed = 20261221, cases = 120),
  hilditch = list(hilditch_reference, seed = 20261222, cases = 120),
  k3m = list(k3m_reference, seed = 20261223, cases = 120),
  lee = list(lee_reference, seed = 5, odd = c(2L, -1L, NA_integer_, .Machine$integer.max)),
  holt = list(holt_reference, seed = 11, odd = c(2L, -1L, NA_integer_, .Machine$integer.max)),
  # Denser odd values: they reach the edge conditions' wrapping sums.
  opta = list(opta_reference, seed = 7, cases = 150, odd_share = 0.15,
              odd = c(2L, 3L, -1L, NA_integer_, -2147483647L, .Machine$integer.max))
)

for (method in names(reference_cases)) {
  test_that(paste(method, "matches its literal reference on random images"), {
    case <- reference_cases[[method]]
    set.seed(case$seed)
    expect_matches_reference(get(paste0(method, "_cpp"), envir = asNamespace("vasko")), case[[1]],
                             odd_values = if (is.null(case$odd)) c(2L, -1L, NA_integer_) else case$odd,
                             odd_share = if (is.null(case$odd_share)) 0.05 else case$odd_share,
                             cases = if (is.null(case$cases)) 100 else case$cases)
  })
}
