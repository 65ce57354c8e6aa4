# Checks that several thinning methods run the same way.

# The compiled routine's own result through thin(): the image's frame is
# kept and values other than 0 and 1 are passed on as they are.
thin_literal <- function(image, method = "zhang_suen", max_iter = Inf) {
  thin(image, method, max_iter, border = "keep", .raw = TRUE)
}

# For methods that count every non-zero neighbour as foreground: odd values
# on the outer frame are never candidates themselves, so the interior must
# thin exactly as if they were 1.
expect_odd_frame_counts_as_one <- function(method, seed, cases = 40) {
  set.seed(seed)
  for (i in seq_len(cases)) {
    img <- random_image(sample(4:14, 1), sample(4:14, 1), sample(c("noise", "blobs", "bars"), 1))
    frame <- row(img) == 1 | row(img) == nrow(img) | col(img) == 1 | col(img) == ncol(img)
    on_frame <- frame & img == 1L
    odd <- img
    odd[on_frame] <- sample(c(2L, -1L, NA_integer_), sum(on_frame), replace = TRUE)
    expected <- thin_literal(img, method)
    expected[frame] <- odd[frame]
    expect_identical(thin_literal(odd, method), expected, info = paste(method, "case", i))
  }
}
