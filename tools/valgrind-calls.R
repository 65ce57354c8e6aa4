# Calls every registered routine on a few images, good and bad, for
# tools/valgrind.sh. Failing routines (not yet built, bad arguments) are
# part of the run: their unwinding is checked too.
library(vasko)
set.seed(1)
images <- list(
  block = {
    m <- matrix(0L, 40, 30)
    m[5:35, 4:26] <- 1L
    m
  },
  noise = matrix(sample(c(0L, 1L, 2L, NA), 60 * 50, replace = TRUE, prob = c(4, 4, 1, 1)), 60, 50),
  line = matrix(c(0L, rep(1L, 998), 0L), 1, 1000),
  column = matrix(c(0L, rep(1L, 998), 0L), 1000, 1),
  empty = matrix(integer(0), 0, 4),
  ones = matrix(1L, 9, 9),
  double = matrix(runif(400) > 0.5, 20, 20) * 1.0
)
routines <- thinning_methods()
outcome <- function(expr) tryCatch({ expr; "ok" }, error = function(e) conditionMessage(e))
results <- character(0)
for (img in images) {
  for (method in routines) {
    routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
    results <- c(results, outcome(routine(img, .Machine$integer.max)), outcome(routine(img, 1L)))
  }
  for (metric in 0:2) results <- c(results, outcome(vasko:::distance_transform_cpp(img, metric)))
  results <- c(results, outcome(vasko:::medial_axis_cpp(img)))
  for (spacing in list(c(1, 1), c(0.5, 2))) {
    results <- c(results, outcome(vasko:::euclidean_distance_cpp(img, spacing)),
                 outcome(vasko:::medial_axis_with_spacing_cpp(img, spacing)),
                 outcome(vasko:::nearest_background_cpp(img, spacing)),
                 outcome(vasko:::local_thickness_cpp(img, spacing)))
  }
  skeleton <- vasko:::zhang_suen_cpp(img, .Machine$integer.max)
  results <- c(results,
               outcome(vasko:::skeleton_classes_cpp(skeleton)),
               outcome(vasko:::skeleton_graph_cpp(skeleton, skeleton * 1.5)),
               outcome(vasko:::skeleton_graph_cpp(skeleton, matrix(0, 0, 0))),
               outcome(vasko:::prune_skeleton_cpp(skeleton, 5, 10L, 1L)))
}
bad <- list(NULL, 1:9, "a", list(1), array(0L, c(2, 2, 2)), new.env(), sum)
for (value in bad) {
  results <- c(results,
               outcome(vasko:::zhang_suen_cpp(value, 1L)),
               outcome(vasko:::zhang_suen_cpp(images$block, value)),
               outcome(vasko:::distance_transform_cpp(images$block, value)),
               outcome(vasko:::distance_transform_cpp(images$block, 9L)),
               outcome(vasko:::medial_axis_cpp(value)),
               outcome(vasko:::skeleton_graph_cpp(images$block, value)),
               outcome(vasko:::prune_skeleton_cpp(images$block, value, 1L, 0L)))
}
print(table(results))
