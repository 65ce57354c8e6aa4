# The exact Euclidean distance transform of volumes in two builds of vasko,
# timed in turns, beside mmand's distanceTransform() in the same run and
# scipy's distance_transform_edt (bench/volume_edt.py), one thread.
#
# Usage: /usr/bin/python3 bench/volume_edt.py DIR 256          (volumes, scipy at 256^3)
#        Rscript bench/volume_edt_builds.R DIR LIB_BEFORE LIB_AFTER [ROUNDS] [SCIPY_512]
# Each round runs one fresh R process per build and volume (the order of the
# builds alternating from round to round) and one for mmand at 256^3 (at
# 512^3 in the first round only: 9 s a call). A process reads the volume as
# an integer array, as bench/volume_edt.R does, and prints the median of 3
# calls (1 at 512^3) for each spacing. SCIPY_512 gives scipy's 512^3 times
# as "blobs:1-1-1=ms,blobs:4-1-1=ms,..." (from an earlier run: scipy takes
# 5.5 GB there). Prints a markdown table: medians over the rounds with the
# lowest and highest round in brackets, then the peak memory of one call of
# the second build at 512^3 in a fresh process beyond the input and result.
args <- commandArgs(trailingOnly = TRUE)
spacings <- list("1-1-1" = c(1, 1, 1), "4-1-1" = c(4, 1, 1))

child_code <- function(lib, file, n, what) {
  c(
    sprintf(".libPaths(c('%s', .libPaths()))", lib),
    sprintf("v <- array(as.integer(readBin('%s', 'raw', %d^3)), rep(%d, 3))", file, n, n),
    if (what == "mmand") "v <- v == 0L",  # mmand measures to the nearest non-zero voxel
    "spacings <- list('1-1-1' = c(1, 1, 1), '4-1-1' = c(4, 1, 1))",
    sprintf("calls <- %d", if (n > 256) 1L else 3L),
    "for (name in names(spacings)) {",
    "  times <- numeric(calls)",
    "  for (k in seq_len(calls)) {",
    "    invisible(gc())",
    if (what == "vasko") {
      "    times[k] <- system.time(d <- vasko:::euclidean_distance_3d_cpp(v, spacings[[name]]))[['elapsed']]"
    } else {
      "    times[k] <- system.time(d <- mmand::distanceTransform(v, pixdim = spacings[[name]], threads = 1L))[['elapsed']]"
    },
    "    rm(d)",
    "  }",
    "  cat(name, 1000 * stats::median(times), '\\n')",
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

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

# MB above the input (integer) and the result of one call in a fresh process.
peak_extra_mb <- function(lib, file, n, spacing) {
  code <- c(
    sprintf(".libPaths(c('%s', .libPaths()))", lib),
    sprintf("status_kb <- %s", paste(deparse(status_kb), collapse = "\n")),
    sprintf("v <- array(as.integer(readBin('%s', 'raw', %d^3)), rep(%d, 3))", file, n, n),
    "invisible(gc()); writeLines('5', '/proc/self/clear_refs')",
    "before <- status_kb('VmHWM')",
    sprintf("d <- vasko:::euclidean_distance_3d_cpp(v, c(%s))", paste(spacing, collapse = ", ")),
    sprintf("cat('peak', (status_kb('VmHWM') - before) / 1024 - 8 * %d^3 / 2^20, '\\n')", n))
  run_child(code)[["peak"]]
}

if (length(args) >= 3) {
  dir <- args[1]
  builds <- c(before = args[2], after = args[3])
  rounds <- if (length(args) >= 4) as.integer(args[4]) else 5L
  scipy_512 <- if (length(args) >= 5) {
    pairs <- strsplit(strsplit(args[5], ",")[[1]], "=")
    stats::setNames(as.numeric(vapply(pairs, `[`, "", 2)), vapply(pairs, `[`, "", 1))
  } else numeric(0)
  mmand_lib <- builds[["after"]]
  scipy <- utils::read.delim(file.path(dir, "scipy.tsv"))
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
      for (build in order) {
        record(paste(build, shape, n), run_child(child_code(builds[[build]], file, n, "vasko")))
      }
      if (n == 256L || round == 1L) {
        record(paste("mmand", shape, n), run_child(child_code(mmand_lib, file, n, "mmand")))
      }
    }
    cat(sprintf("# round %d done %s\n", round, format(Sys.time(), "%H:%M:%S")))
  }
  summary_of <- function(x) sprintf("%.0f [%.0f-%.0f]", stats::median(x), min(x), max(x))
  cat("| volume | spacing | before ms | after ms | after / before | mmand ms | after / mmand | scipy ms | after / scipy |\n")
  cat("|---|---|---|---|---|---|---|---|---|\n")
  for (i in seq_len(nrow(volumes))) {
    shape <- volumes$shape[i]
    n <- volumes$n[i]
    for (name in names(spacings)) {
      b <- times[[paste("before", shape, n, name)]]
      a <- times[[paste("after", shape, n, name)]]
      m <- times[[paste("mmand", shape, n, name)]]
      s <- scipy$ms[scipy$shape == shape & scipy$n == n & scipy$spacing == name]
      if (length(s) == 0) s <- unname(scipy_512[paste0(shape, ":", name)])
      if (length(s) == 0) s <- NA
      cat(sprintf("| %s %d^3 | %s | %s | %s | %.2f | %s | %.2f | %s | %.3f |\n", shape, n,
                  gsub("-", ",", name), summary_of(b), summary_of(a),
                  stats::median(a) / stats::median(b), summary_of(m),
                  stats::median(a) / stats::median(m), if (is.na(s)) "" else sprintf("%.0f", s),
                  stats::median(a) / s))
    }
  }
  for (shape in c("blobs", "tubes")) {
    for (name in names(spacings)) {
      g <- function(build) {
        stats::median(times[[paste(build, shape, 512L, name)]]) /
          stats::median(times[[paste(build, shape, 256L, name)]])
      }
      cat(sprintf("- growth 256^3 -> 512^3, %s %s: before %.1f x, after %.1f x\n", shape,
                  gsub("-", ",", name), g("before"), g("after")))
    }
  }
  for (name in names(spacings)) {
    extra <- peak_extra_mb(builds[["after"]], file.path(dir, "blobs_512.u8"), 512L, spacings[[name]])
    cat(sprintf("- peak memory, blobs 512^3 (%s), after: %.1f MB above input (512 MB) + result (1024 MB), %.1f %%\n",
                gsub("-", ",", name), extra, 100 * extra / 1536))
  }
}
