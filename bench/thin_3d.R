# thin() of a volume ("lee_kashyap_chu") next to scikit-image's
# skeletonize_3d on the same volumes, one thread, medians:
#
#   /usr/bin/python3 bench/thin_3d.py /tmp/vasko-thin-3d 256,512
#   R_LIBS=LIB Rscript bench/thin_3d.R /tmp/vasko-thin-3d
#
# The Python script writes the volumes (blobs and tubes), skimage's
# skeletons and its timings and memory; this script times thin() on the
# integer volume, checks its skeleton against skimage's (equal except in
# objects skimage deletes whole, of which ours keep a voxel), measures the
# peak memory of one call above the loaded input in a fresh R process
# (Linux: the peak resident size, reset through /proc/self/clear_refs), and
# prints a markdown table.
library(vasko)
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args) >= 1) args[[1]] else "/tmp/vasko-thin-3d"
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "timing.R"))
skimage <- utils::read.delim(file.path(dir, "skimage.tsv"), stringsAsFactors = FALSE)
status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}
read_volume_u8 <- function(file, n) array(as.integer(readBin(file, "raw", n^3)), c(n, n, n))
# MB one call holds at its peak above the loaded input (its result
# included), in a fresh process, and the ms of that first call.
fresh_call <- function(file, n) {
  code <- sprintf(paste(
    "status_kb <- %s;",
    "library(vasko);",
    "v <- array(as.integer(readBin('%s', 'raw', %d^3)), rep(%d, 3));",
    "invisible(gc()); writeLines('5', '/proc/self/clear_refs');",
    "before <- status_kb('VmRSS');",
    "time <- system.time(out <- thin(v))[['elapsed']];",
    "cat((status_kb('VmHWM') - before) / 1024, 1000 * time)"),
    paste(deparse(status_kb), collapse = "\n"), file, n, n)
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  as.numeric(strsplit(system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE), " ")[[1]])
}
# Voxels where ours and skimage's differ, and whether every one lies in an
# object that skimage deleted whole and of which ours kept a voxel.
compare_skeletons <- function(volume, ours, theirs) {
  differ <- which(ours != theirs)
  if (length(differ) == 0) return(list(differ = 0L, lost = 0L, explained = TRUE))
  labels <- vasko:::label_components_3d_cpp(volume, 26L, 0L)
  objects <- unique(labels[differ])
  theirs_in <- tabulate(labels[theirs == 1L], max(labels))[objects]
  ours_in <- tabulate(labels[ours == 1L], max(labels))[objects]
  list(differ = length(differ), lost = length(objects),
       explained = all(theirs_in == 0) && all(ours_in >= 1))
}
rows <- list()
for (i in seq_len(nrow(skimage))) {
  s <- skimage[i, ]
  n <- s$n
  file <- file.path(dir, sprintf("%s_%d.u8", s$kind, n))
  volume <- read_volume_u8(file, n)
  first <- system.time(out <- thin(volume))[["elapsed"]]
  theirs <- array(as.integer(readBin(file.path(dir, sprintf("%s_%d_skimage.u8", s$kind, n)),
                                     "raw", n^3)), c(n, n, n))
  check <- compare_skeletons(volume, unclass(out), theirs)
  rm(out, theirs)
  fresh <- fresh_call(file, n)
  t <- median_runtime(function() thin(volume), first, max_runs = 5)
  input_mb <- 4 * n^3 / 2^20
  rows[[i]] <- data.frame(kind = s$kind, n = n, vasko_ms = round(1000 * t$median),
                          skimage_ms = s$ms, ratio = round(1000 * t$median / s$ms, 3),
                          fresh_ms = round(fresh[2]), extra_mb = round(fresh[1]),
                          input_mb = round(input_mb), of_input = round(fresh[1] / input_mb, 2),
                          skimage_mb = round(s$mb), differ = check$differ, lost = check$lost,
                          explained = check$explained)
  print(rows[[i]])
  rm(volume)
  invisible(gc())
}
res <- do.call(rbind, rows)
cat("| volume | vasko ms | skimage ms | vasko ÷ skimage | first call, fresh process, ms |",
    " MB above the input (int32) | ÷ input | skimage MB above its input (uint8) |",
    " voxels differing | objects skimage deletes (ours keep a voxel) |\n",
    "|---|---|---|---|---|---|---|---|---|---|\n", sep = "")
cat(sprintf("| %s %d³ | %d | %d | %.3f | %d | %d | %.2f | %d | %d | %s |\n", res$kind, res$n,
            res$vasko_ms, res$skimage_ms, res$ratio, res$fresh_ms, res$extra_mb, res$of_input,
            res$skimage_mb, res$differ,
            ifelse(res$explained, paste(res$lost), "NOT EXPLAINED")), sep = "")
for (kind in unique(res$kind)) {
  k <- res[res$kind == kind, ]
  if (all(c(256, 512) %in% k$n)) {
    cat(sprintf("\nGrowth 256³ → 512³, %s: vasko %.1f ×, skimage %.1f ×\n", kind,
                k$vasko_ms[k$n == 512] / k$vasko_ms[k$n == 256],
                k$skimage_ms[k$n == 512] / k$skimage_ms[k$n == 256]))
  }
}
