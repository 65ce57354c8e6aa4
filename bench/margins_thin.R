# thin() of two builds, interleaved (see interleaved.R), each method whole and
# with max_iter = 0 (packing and the fresh result only):
#
#   Rscript bench/margins_thin.R IMAGE_DIR LIB_BEFORE LIB_AFTER [ROUNDS] [RUNS]
#
# BENCH_METHODS=k3m,lee (comma-separated) times only those methods.
# bench/margins_thin_peer.py times scikit-image's skeletonize on the same
# images.
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
source(file.path(dirname(script), "interleaved.R"))
interleaved_builds(
  c("strokes_2048x2048", "blobs_2048x2048"),
  function(name, image, runs) {
    methods <- strsplit(Sys.getenv("BENCH_METHODS", "zhang_suen,hilditch,lee,k3m"), ",")[[1]]
    for (method in methods) {
      for (limit in c(Inf, 0)) {
        ms <- median_ms(runs, function() thin(image, method, max_iter = limit))
        cat(sprintf("%s/%s%s", name, method, if (limit == 0) "/max_iter=0" else ""), ms, "\n")
      }
    }
  })
