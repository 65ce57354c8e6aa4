# The feature transform of volumes (nearest_background_3d_cpp()) in two
# builds of vasko, timed in turns, each beside the exact EDT of the same
# volume in the same process, one thread.
#
# Usage: /usr/bin/python3 bench/volume_nearest.py DIR 256   (the volumes)
#        Rscript bench/volume_nearest_builds.R DIR LIB_BEFORE LIB_AFTER [ROUNDS]
# Each round runs one fresh R process per build and volume (the order of the
# builds alternating from round to round). A process reads the volume as an
# integer array and, for each spacing, calls the feature transform and the
# EDT in turns, 3 times each (once at 512^3), and prints both medians.
# Prints a markdown table: medians over the rounds with the lowest and
# highest round in brackets; the EDT is the "after" build's.
args <- commandArgs(trailingOnly = TRUE)
spacings <- list("1-1-1" = c(1, 1, 1), "4-1-1" = c(4, 1, 1))

child_code <- function(lib, file, n) {
  c(
    sprintf(".libPaths(c('%s', .libPaths()))", lib),
    sprintf("v <- array(as.integer(readBin('%s', 'raw', %d^3)), rep(%d, 3))", file, n, n),
    "spacings <- list('1-1-1' = c(1, 1, 1), '4-1-1' = c(4, 1, 1))",
    sprintf("calls <- %d", if (n > 256) 1L else 3L),
    "time_of <- function(f) { invisible(gc()); t <- system.time(d <- f())[['elapsed']]; rm(d); t }",
    "for (name in names(spacings)) {",
    "  s <- spacings[[name]]",
    "  near <- edt <- numeric(calls)",
    "  for (k in seq_len(calls)) {",
    "    near[k] <- time_of(function() vasko:::nearest_background_3d_cpp(v, s))",
    "    edt[k] <- time_of(function() vasko:::euclidean_distance_3d_cpp(v, s))",
    "  }",
    "  cat(paste0('nearest:', name), 1000 * stats::median(near), '\\n')",
    "  cat(paste0('edt:', name), 1000 * stats::median(edt), '\\n')",
    "}")
}

run_child <- function(code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE)
  parts <- strsplit(trimws(out), " +")
  stats::setNames(vapply(parts, function(p) as.numeric(p[2]), numeric(1)),
                  vapply(parts, `[`, "", 1))
}

if (length(args) >= 3) {
  dir <- args[1]
  builds <- c(before = args[2], after = args[3])
  rounds <- if (length(args) >= 4) as.integer(args[4]) else 5L
  volumes <- expand.grid(shape = c("blobs", "tubes"), n = c(256L, 512L), stringsAsFactors = FALSE)
  times <- list()
  record <- function(key, values) {
    for (name in names(values)) {
      k <- paste(key, name)
      times[[k]] <<- c(times[[k]], values[[name]])
    }
  }
  for (round in seq_len(rounds)) {
    order <- if (round %% 2 == 1) c("before", "after") else c("after", "before")
    for (i in seq_len(nrow(volumes))) {
      shape <- volumes$shape[i]
      n <- volumes$n[i]
      file <- file.path(dir, sprintf("%s_%d.u8", shape, n))
      for (build in order) record(paste(build, shape, n), run_child(child_code(builds[[build]], file, n)))
    }
    cat(sprintf("# round %d done %s\n", round, format(Sys.time(), "%H:%M:%S")))
  }
  summary_of <- function(x) sprintf("%.0f [%.0f-%.0f]", stats::median(x), min(x), max(x))
  at <- function(build, shape, n, what, name) times[[paste(build, shape, n, paste0(what, ":", name))]]
  cat("| volume | spacing | before ms | after ms | after / before | EDT ms | before / EDT | after / EDT |\n")
  cat("|---|---|---|---|---|---|---|---|\n")
  for (i in seq_len(nrow(volumes))) {
    shape <- volumes$shape[i]
    n <- volumes$n[i]
    for (name in names(spacings)) {
      b <- at("before", shape, n, "nearest", name)
      a <- at("after", shape, n, "nearest", name)
      e <- at("after", shape, n, "edt", name)
      cat(sprintf("| %s %d^3 | %s | %s | %s | %.2f | %s | %.2f | %.2f |\n", shape, n,
                  gsub("-", ",", name), summary_of(b), summary_of(a),
                  stats::median(a) / stats::median(b), summary_of(e),
                  stats::median(b) / stats::median(e), stats::median(a) / stats::median(e)))
    }
  }
  for (shape in c("blobs", "tubes")) {
    for (name in names(spacings)) {
      g <- function(build, what) {
        stats::median(at(build, shape, 512L, what, name)) / stats::median(at(build, shape, 256L, what, name))
      }
      cat(sprintf("- growth 256^3 -> 512^3, %s %s: before %.1f x, after %.1f x (EDT %.1f x)\n", shape,
                  gsub("-", ",", name), g("before", "nearest"), g("after", "nearest"),
                  g("after", "edt")))
    }
  }
}
