# Benchmark of the skeleton graph on the Zhang-Suen skeleton of a
# 4096 x 4096 blobs image. Run by hand from the package root, with vasko
# installed: Rscript bench/bench_analysis.R
library(vasko)

# Blobs: smoothed uniform noise (a box filter applied twice in each
# direction, close to a Gaussian), thresholded at its median, so that about
# half the image is foreground in rounded blobs some `scale` pixels across.
blobs <- function(n, scale, seed = 1) {
  set.seed(seed)
  box <- function(m, radius) {
    # Along the columns of m, by differences of cumulative sums.
    s <- apply(m, 2, cumsum)
    n <- nrow(m)
    upper <- pmin(seq_len(n) + radius, n)
    lower <- seq_len(n) - radius - 1
    below <- matrix(0, n, ncol(m))
    below[lower > 0, ] <- s[lower[lower > 0], ]
    s[upper, ] - below
  }
  m <- matrix(runif(n * n), n, n)
  radius <- max(1, scale %/% 4)
  for (pass in 1:2) m <- t(box(t(box(m, radius)), radius))
  image <- matrix(as.integer(m > stats::median(m)), n, n)
  image[c(1, n), ] <- 0L
  image[, c(1, n)] <- 0L
  image
}

time_it <- function(label, expr, runs = 5) {
  seconds <- vapply(seq_len(runs), function(i) system.time(force(expr()))[["elapsed"]], numeric(1))
  cat(sprintf("%-46s median %.3f s (min %.3f, max %.3f, %d runs)\n",
              label, stats::median(seconds), min(seconds), max(seconds), runs))
}

n <- 4096
image <- blobs(n, scale = 64)
cat(sprintf("blobs image: %d x %d, %.1f%% foreground\n", n, n, 100 * mean(image)))
thinning <- system.time(skeleton <- thin(image, "zhang_suen"))[["elapsed"]]
cat(sprintf("Zhang-Suen skeleton: %d pixels (thinning took %.1f s)\n", sum(skeleton), thinning))

graph <- skeleton_graph(skeleton)
cat(sprintf("graph: %d nodes (%s), %d branches (%s)\n",
            nrow(graph$nodes), paste(names(table(graph$nodes$type)), table(graph$nodes$type), collapse = ", "),
            nrow(graph$branches), paste(names(table(graph$branches$type)), table(graph$branches$type), collapse = ", ")))

time_it("skeleton_classify()", function() skeleton_classify(skeleton))
time_it("graph construction (compiled routine)", function() vasko:::skeleton_graph_cpp(skeleton, matrix(NA_real_, 0, 0)))
time_it("skeleton_graph() with data frames", function() skeleton_graph(skeleton))
distance <- matrix(runif(n * n), n, n)
time_it("skeleton_graph() with a distance map", function() skeleton_graph(skeleton, distance))
time_it("skeleton_prune(min_length = 10)", function() skeleton_prune(skeleton, 10))
time_it("skeleton_prune(min_length = 10, max_iter = Inf)", function() skeleton_prune(skeleton, 10, max_iter = Inf), runs = 3)

# Linear in the skeleton: the same construction on the top-left quarter
# and half of the image.
for (rows in c(n / 4, n / 2)) {
  part <- skeleton[seq_len(rows), ]
  time_it(sprintf("graph construction, %d x %d (%d pixels)", rows, n, sum(part)),
          function() vasko:::skeleton_graph_cpp(part, matrix(NA_real_, 0, 0)))
}

# Units and the summary. The graph with a spacing costs the same walk; the
# summary's longest shortest path is linear for a tree and a search from
# every node for a skeleton with loops, so the blobs' skeleton (many loops
# round holes) is its hard case.
time_it("skeleton_graph(spacing = c(0.5, 0.25))", function() skeleton_graph(skeleton, spacing = c(0.5, 0.25)))
time_it("skeleton_prune(10, spacing = c(0.5, 0.25))", function() skeleton_prune(skeleton, 10, spacing = c(0.5, 0.25)))
summary_table <- skeleton_summary(graph)
loops <- summary_table$branches - (table(factor(graph$nodes$skeleton, levels = summary_table$skeleton)) - 1)
cat(sprintf("summary: %d skeletons, %d of them with loops; the largest has %d nodes and %d branches\n",
            nrow(summary_table), sum(loops > 0), max(table(graph$nodes$skeleton)), max(summary_table$branches)))
time_it("skeleton_summary() of the graph", function() skeleton_summary(graph), runs = 3)
tree <- thin(vessels)
tree_graph <- skeleton_graph(tree)
time_it("skeleton_summary(), vessels (a tree)", function() skeleton_summary(tree_graph))
