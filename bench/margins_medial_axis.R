# The connected medial axis of two builds, interleaved (see interleaved.R):
#
#   Rscript bench/margins_medial_axis.R IMAGE_DIR LIB_BEFORE LIB_AFTER [ROUNDS] [RUNS]
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
source(file.path(dirname(script), "interleaved.R"))
interleaved_builds(
  c("blobs_2048x2048", "strokes_2048x2048", "noise_2048x2048", "solid_2048x2048", "horse"),
  function(name, image, runs) {
    cat(name, median_ms(runs, function() medial_axis(image)), "\n")
  })
