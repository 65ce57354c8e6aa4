# Labelling a volume, label_components_3d_cpp(), next to scipy.ndimage.label
# on the same volumes, one thread, medians:
#
#   /usr/bin/python3 bench/volume_label.py /tmp/vasko-volumes 256 512
#   R_LIBS=LIB Rscript bench/volume_label.R /tmp/vasko-volumes
#
# The Python script writes the volumes (skimage's binary_blobs and straight
# tubes) and scipy's timings; this script times ours on them, checks the
# component counts agree, measures the peak memory of one call above the
# input and the result (Linux: the peak resident size, reset through
# /proc/self/clear_refs) in a fresh R process per volume, since memory that
# an earlier call freed stays resident and would hide the next call's, and
# prints a markdown table.
library(vasko)
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args) >= 1) args[[1]] else "/tmp/vasko-volumes"
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "timing.R"))
scipy <- read.csv(file.path(dir, "scipy.csv"), stringsAsFactors = FALSE)
label <- get("label_components_3d_cpp", asNamespace("vasko"))
status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}
# MB one call holds at its peak beyond what it returns, in a fresh process
# (where the call is also the first to touch its result's memory).
extra_memory_mb <- function(file, n, connectivity) {
  code <- sprintf(paste(
    "status_kb <- %s;",
    "invisible(loadNamespace('vasko'));",
    "v <- array(as.integer(readBin('%s', 'raw', %d^3)), rep(%d, 3));",
    "invisible(gc()); writeLines('5', '/proc/self/clear_refs');",
    "before <- status_kb('VmRSS');",
    "time <- system.time(out <- vasko:::label_components_3d_cpp(v, %dL, 0L))[['elapsed']];",
    "cat((status_kb('VmHWM') - before) / 1024 - 4 * %d^3 / 2^20, 1000 * time)"),
    paste(deparse(status_kb), collapse = "\n"), file, n, n, connectivity, n)
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  # MB above, and the ms of that first call.
  as.numeric(strsplit(system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE), " ")[[1]])
}
rows <- list()
for (i in seq_len(nrow(scipy))) {
  s <- scipy[i, ]
  n <- s$n
  v <- array(as.integer(readBin(file.path(dir, sprintf("%s-%d.u8", s$kind, n)), "raw", n^3)),
             c(n, n, n))
  first <- system.time(out <- label(v, s$connectivity, 0L))[["elapsed"]]
  stopifnot(max(out) == s$components)
  rm(out)
  extra <- extra_memory_mb(file.path(dir, sprintf("%s-%d.u8", s$kind, n)), n, s$connectivity)
  t <- median_runtime(function() label(v, s$connectivity, 0L), first, max_runs = 5)
  rows[[i]] <- data.frame(kind = s$kind, n = n, connectivity = s$connectivity,
                          vasko_ms = round(1000 * t$median), scipy_ms = round(s$scipy_ms),
                          ratio = round(1000 * t$median / s$scipy_ms, 2),
                          extra_mb = round(extra[1], 1), fresh_ms = round(extra[2]))
  print(rows[[i]])
}
res <- do.call(rbind, rows)
cat("| volume | n | connectivity | vasko ms | scipy ms | vasko ÷ scipy | first call, fresh process, ms |",
    " MB above in + out |\n", "|---|---|---|---|---|---|---|---|\n", sep = "")
cat(sprintf("| %s | %d³ | %d | %d | %d | %.2f | %d | %.1f |\n", res$kind, res$n, res$connectivity,
            res$vasko_ms, res$scipy_ms, res$ratio, res$fresh_ms, res$extra_mb), sep = "")
