# Benchmark of skeleton_summary() against the graph it sums up: on the
# skeletons of 50 % noise images (1 pixel in 2 foreground, every skeleton
# full of loops) and of real photos, the time of thin() + skeleton_graph()
# and of skeleton_summary() on the same skeleton, and, where it finishes in
# reasonable time, of the search from every node that skeleton_summary()
# used before (kept as vasko:::longest_shortest_paths_cpp()).
#
# Run by hand from the package root, with vasko installed:
#   Rscript bench/bench_graph.R [results file]
# One thread; medians of `runs` calls, each after a garbage collection.
library(vasko)

args <- commandArgs(trailingOnly = TRUE)
out_file <- if (length(args) > 0) args[[1]] else "bench/results/graph.md"
photos <- "/usr/lib/python3/dist-packages/skimage/data"

# Seconds per call: the median of `runs` timings, each of as many calls in
# a row as take at least 50 ms (the clock ticks in milliseconds).
median_time <- function(f, runs = 5) {
  gc(FALSE)
  once <- system.time(f())[["elapsed"]]
  reps <- max(1L, as.integer(ceiling(0.05 / max(once, 1e-4))))
  seconds <- vapply(seq_len(runs), function(i) {
    gc(FALSE)
    system.time(for (k in seq_len(reps)) f())[["elapsed"]] / reps
  }, numeric(1))
  stats::median(seconds)
}

noise <- function(n, seed = 1) {
  set.seed(seed)
  matrix(as.integer(stats::runif(n * n) < 0.5), n, n)
}

images <- list()
for (n in c(128, 256, 512, 1024, 2048)) images[[sprintf("noise %d^2", n)]] <- noise(n)
# Photos as the examples read them: Otsu's cut, dark or bright shapes.
for (photo in list(c("horse.png", "TRUE"), c("text.png", "TRUE"), c("coins.png", "FALSE"),
                   c("grass.png", "FALSE"), c("page.png", "TRUE"))) {
  file <- file.path(photos, photo[[1]])
  if (!file.exists(file)) next
  images[[photo[[1]]]] <- read_binary(file, threshold = "otsu", invert = as.logical(photo[[2]]))
}
# The retina's vessels: dark in the green channel against the local level,
# inside the bright disc, specks removed.
retina <- file.path(photos, "retina.jpg")
if (file.exists(retina) && requireNamespace("jpeg", quietly = TRUE)) {
  green <- jpeg::readJPEG(retina)[, , 2]
  mask <- green < threshold_local(green, window = 25) & green > 0.15
  images[["retina.jpg"]] <- remove_small_objects(mask, 50)
}

rows <- list()
for (name in names(images)) {
  img <- images[[name]]
  for (method in c("zhang_suen", "guo_hall", "lee")) {
    if (grepl("noise", name) && method != "zhang_suen") next
    skeleton <- thin(img, method)
    graph <- skeleton_graph(skeleton)
    t_thin <- median_time(function() thin(img, method))
    t_graph <- median_time(function() skeleton_graph(skeleton))
    t_summary <- median_time(function() skeleton_summary(skeleton))
    b <- graph$branches
    t_literal <- NA_real_
    if (nrow(graph$nodes) <= 25000) {
      t_literal <- median_time(function() {
        vasko:::longest_shortest_paths_cpp(b$from, b$to, b$length, graph$nodes$skeleton)
      }, runs = 1)
    }
    rows[[length(rows) + 1]] <- data.frame(
      image = name, method = method, nodes = nrow(graph$nodes), branches = nrow(b),
      skeletons = max(c(0, graph$nodes$skeleton)),
      thin_ms = 1000 * t_thin, graph_ms = 1000 * t_graph, summary_ms = 1000 * t_summary,
      ratio = t_summary / (t_thin + t_graph), all_sources_ms = 1000 * t_literal)
    print(rows[[length(rows)]])
  }
}
table <- do.call(rbind, rows)

fmt <- function(x, digits = 1) ifelse(is.na(x), "-", formatC(x, format = "f", digits = digits))
lines <- c(
  sprintf("# skeleton_summary() on noisy and real skeletons (%s UTC, commit %s)",
          format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"),
          tryCatch(system("git rev-parse --short HEAD", intern = TRUE), error = function(e) "?")),
  "",
  "One thread, medians of 5 timings, each of enough calls in a row to take 50 ms (one call for the",
  "search from every node). `summary` is",
  "`skeleton_summary(skeleton)`, graph construction included; `ratio` is summary / (thin + graph),",
  "the goal being at most 5. `all sources` is the earlier longest-path routine alone (searches",
  "from every node that is not an end point), left out above 25 000 nodes.",
  "",
  "| image | method | nodes | branches | skeletons | thin ms | graph ms | summary ms | ratio | all sources ms |",
  "|---|---|---|---|---|---|---|---|---|---|",
  sprintf("| %s | %s | %d | %d | %d | %s | %s | %s | %s | %s |", table$image, table$method,
          table$nodes, table$branches, table$skeletons, fmt(table$thin_ms, 2), fmt(table$graph_ms, 2),
          fmt(table$summary_ms, 2), fmt(table$ratio, 2), fmt(table$all_sources_ms)))
writeLines(lines, out_file)
cat(lines, sep = "\n")
