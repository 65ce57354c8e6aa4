# Two builds of vasko timed in turns: each round runs one fresh R process per
# build on the same images, and each process prints "label milliseconds"
# lines, the median of RUNS calls (each after a full collection). The parent
# prints a markdown table of the median over the rounds, with the lowest and
# highest round in brackets. Sourced by the scripts that compare two builds:
#
#   Rscript bench/SCRIPT.R IMAGE_DIR LIB_BEFORE LIB_AFTER [ROUNDS] [RUNS]
#
# IMAGE_DIR holds the images of make_images.py; "horse" is scikit-image's
# sample photo where it is installed. Pin runs to one core (taskset -c N) on a
# shared machine.
horse_png <- "/usr/lib/python3/dist-packages/skimage/data/horse.png"

median_ms <- function(runs, call) {
  times <- vapply(seq_len(runs), function(i) {
    gc()
    start <- Sys.time()
    call()
    as.numeric(Sys.time() - start, units = "secs")
  }, numeric(1))
  1000 * stats::median(times)
}

# `time_image(name, image, runs)` prints the lines of one image.
interleaved_builds <- function(images, time_image) {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) >= 5 && args[1] == "--child") {
    .libPaths(c(args[2], .libPaths()))
    suppressPackageStartupMessages(library(vasko))
    for (name in strsplit(args[5], ",")[[1]]) {
      time_image(name, read_bench_image(args[3], name), as.integer(args[4]))
    }
    quit(save = "no")
  }
  image_dir <- args[1]
  libs <- c(before = args[2], after = args[3])
  rounds <- if (length(args) >= 4) as.integer(args[4]) else 5L
  runs <- if (length(args) >= 5) as.integer(args[5]) else 15L
  images <- images[images != "horse" | file.exists(horse_png)]
  script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  rscript <- file.path(R.home("bin"), "Rscript")
  found <- list()
  for (round in seq_len(rounds)) {
    for (build in names(libs)) {
      out <- system2(rscript, c(script, "--child", libs[[build]], image_dir, runs,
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
  for (name in unique(found$image)) {
    ms_of <- function(build) found$ms[found$build == build & found$image == name]
    cell <- function(build) {
      ms <- ms_of(build)
      sprintf("%.1f (%.1f–%.1f)", stats::median(ms), min(ms), max(ms))
    }
    ratio <- stats::median(ms_of("after")) / stats::median(ms_of("before"))
    cat(sprintf("| %s | %s | %s | %.3f |\n", name, cell("before"), cell("after"), ratio))
  }
}

read_bench_image <- function(image_dir, name) {
  if (name == "horse") {
    horse <- png::readPNG(horse_png)
    horse <- (if (length(dim(horse)) == 3) horse[, , 1] else horse) < 0.5
    storage.mode(horse) <- "integer"
    return(horse)
  }
  side <- as.integer(sub(".*_([0-9]+)x.*", "\\1", name))
  values <- readBin(file.path(image_dir, paste0(name, ".i32")), "integer", n = side * side, size = 4)
  dim(values) <- c(side, side)
  values
}
