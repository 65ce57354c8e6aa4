# The cut of the compiled Otsu, written out in R step by step in the order
# of its loops: 256 bins between the finite extremes, counts, sums and the
# largest value of each bin accumulated value by value, and the cut at the
# largest value of the lower class.
otsu_by_bins <- function(values) {
  v <- as.double(values)
  v <- v[is.finite(v)]
  if (length(v) == 0L) return(NA_real_)
  lowest <- min(v); highest <- max(v)
  if (lowest == highest) return(lowest)
  scale <- 256 / (highest * 0.5 - lowest * 0.5)
  offset <- lowest * 0.5
  count <- numeric(256); sum <- numeric(256); top <- rep(-Inf, 256)
  for (x in v) {
    bin <- min(trunc((x * 0.5 - offset) * scale), 255) + 1
    count[bin] <- count[bin] + 1
    sum[bin] <- sum[bin] + x
    if (x > top[bin]) top[bin] <- x
  }
  total <- 0; total_sum <- 0
  for (b in 1:256) { total <- total + count[b]; total_sum <- total_sum + sum[b] }
  weight_low <- 0; sum_low <- 0; best <- -1; cut <- lowest; top_low <- -Inf
  for (b in 1:255) {
    weight_low <- weight_low + count[b]
    sum_low <- sum_low + sum[b]
    if (top[b] > top_low) top_low <- top[b]
    weight_high <- total - weight_low
    if (weight_low == 0 || weight_high == 0) next
    gap <- sum_low / weight_low - (total_sum - sum_low) / weight_high
    between <- weight_low * weight_high * gap * gap
    if (between > best) { best <- between; cut <- top_low }
  }
  cut
}

test_that("otsu_threshold_cpp() is the binned cut, value for value, with runs, gaps and odd lengths", {
  set.seed(181)
  for (trial in 1:40) {
    n <- sample(c(1:5, 255:257, 1999), 1)
    values <- switch(trial %% 4 + 1,
      runif(n) * 10^sample(-3:6, 1),
      # Runs of one value, as neighbouring pixels of a photo give.
      rep(round(rnorm(ceiling(n / 7)), 2), each = 7)[seq_len(n)],
      sample(c(0.2, 0.7, 0.9), n, replace = TRUE) + rnorm(n, sd = 1e-9),
      c(rnorm(n), -Inf, NaN, Inf, NA)[sample.int(n + 4)])
    expect_identical(vasko:::otsu_threshold_cpp(values), otsu_by_bins(values),
                     info = paste(trial, n))
  }
  # Long enough for several blocks of 4096 values: smooth stretches and
  # noisy ones, so that both ways of filling the bins take turns.
  long <- c(rep(seq(0, 1, length.out = 50), each = 100), runif(9000), rep(c(0.3, 0.8), 2500),
            rep(0.5, 5000), sample(c(0.1, 0.9, NaN), 6000, replace = TRUE))
  expect_identical(vasko:::otsu_threshold_cpp(long), otsu_by_bins(long))
  ints <- sample(c(0:255, NA), 999, replace = TRUE)
  expect_identical(vasko:::otsu_threshold_cpp(ints), otsu_by_bins(ints))
  expect_identical(vasko:::otsu_threshold_cpp(c(NaN, Inf, -Inf)), NA_real_)
  expect_identical(vasko:::otsu_threshold_cpp(c(3, Inf, 3)), 3)
})
