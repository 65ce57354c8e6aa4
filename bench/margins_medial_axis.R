# The connected medial axis of two builds, interleaved: each round runs one
# fresh R process per build, in turn, on the same images, and each process
# prints the median of RUNS calls per image (each after a full collection).
#
#   Rscript bench/margins_medial_axis.R IMAGE_DIR LIB_BEFORE LIB_AFTER [ROUNDS] [RUNS]
#
# IMAGE_DIR holds the images of make_images.py; horse.png comes from
# scikit-image's sample data where it is installed. Pin it to one core
# (taskset -c N) on a shared machine. Prints a markdown table of the median
# over the rounds, with the lowest and highest round in brackets.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 6 && args[1] == "--child") {
  .libPaths(c(args[2], .libPaths()))
  suppressPackageStartupMessages(library(vasko))
  image_dir <- args[3]
  runs <- as.integer(args[4])
  read_image <- function(name) {
    if (name == "horse") {
      horse <- png::readPNG(args[5])
      horse <- (if (length(dim(horse)) == 3) horse[, , 1] else horse) < 0.5
      storage.mode(horse) <- "integer"
      return(horse)
    }
    side <- as.integer(sub(".*_([0-9]+)x.*", "\\1", name))
    values <- readBin(file.path(image_dir, paste0(name, ".i32")), "integer", n = side * side, size = 4)
    dim(values) <- c(side, side)
    values
  }
  for (name in strsplit(args[6], ",")[[1]]) {
    image <- read_image(name)
    times <- vapply(seq_len(runs), function(i) {
      gc()
      start <- Sys.time()
      axis <- medial_axis(image)
      as.numeric(Sys.time() - start, units = "secs")
    }, numeric(1))
    cat(name, 1000 * stats::median(times), "\n")
  }
  quit(save = "no")
}
image_dir <- args[1]
libs <- c(before = args[2], after = args[3])
rounds <- if (length(args) >= 4) as.integer(args[4]) else 5L
runs <- if (length(args) >= 5) as.integer(args[5]) else 15L
horse <- "/usr/lib/python3/dist-packages/skimage/data/horse.png"
images <- c("blobs_2048x2048", "strokes_2048x2048", "noise_2048x2048", "solid_2048x2048",
            if (file.exists(horse)) "horse")
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
rscript <- file.path(R.home("bin"), "Rscript")
found <- list()
for (round in seq_len(rounds)) {
  for (build in names(libs)) {
    out <- system2(rscript, c(script, "--child", libs[[build]], image_dir, runs, horse,
                              paste(images, collapse = ",")), stdout = TRUE)
    for (line in out) {
      parts <- strsplit(trimws(line), " ")[[1]]
      found[[length(found) + 1]] <- data.frame(build = build, image = parts[1],
                                               ms = as.numeric(parts[2]))
    }
  }
}
found <- do.call(rbind, found)
cat(sprintf("load average: %s\n\n", paste(readLines("/proc/loadavg"), collapse = "")))
cat("| image | before ms | after ms | after ÷ before |\n|---|---|---|---|\n")
for (name in images) {
  cell <- function(build) {
    ms <- found$ms[found$build == build & found$image == name]
    sprintf("%.1f (%.1f–%.1f)", stats::median(ms), min(ms), max(ms))
  }
  ratio <- stats::median(found$ms[found$build == "after" & found$image == name]) /
    stats::median(found$ms[found$build == "before" & found$image == name])
  cat(sprintf("| %s | %s | %s | %.3f |\n", name, cell("before"), cell("after"), ratio))
}
