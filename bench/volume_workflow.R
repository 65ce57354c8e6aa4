# Distances and clean-up of volumes through the exported functions, one
# thread, next to scipy and scikit-image (timed by volume_workflow.py on the
# same volumes) and mmand's distanceTransform():
#
#   /usr/bin/python3 bench/volume_workflow.py DIR 256,512
#   Rscript bench/volume_workflow.R DIR LIB            (the table)
#   /usr/bin/python3 bench/volume_workflow.py DIR 0 1024
#   Rscript bench/volume_workflow.R DIR LIB 1024       (EDT and labelling at 1024^3)
#
# Volumes are raw arrays (1 byte a voxel; a raw array is a volume as it
# is). Times are medians (bench/timing.R: a full collection before each
# sample). "extra" is the peak resident memory of one call in a fresh R
# process beyond the loaded volume and the result (Linux: VmHWM after
# resetting it through /proc/self/clear_refs), as MB and as a share of
# input + result; "fresh ms" is that first call's time, page faults of the
# new result included.
args <- commandArgs(trailingOnly = TRUE)
dir <- args[[1]]
lib <- if (length(args) >= 2) args[[2]] else ""
big <- if (length(args) >= 3) as.integer(args[[3]]) else 0L
if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
library(vasko)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "timing.R"))

calls <- c(
  edt_1_1_1 = "distance_transform(v)",
  edt_4_1_1 = "distance_transform(v, spacing = c(4, 1, 1))",
  cityblock = "distance_transform(v, 'cityblock')",
  chessboard = "distance_transform(v, 'chessboard')",
  label_26 = "label_components(v)",
  fill_holes = "fill_holes(v)",
  remove_small_objects = "remove_small_objects(v, 64)"
)
# Bytes per voxel of each result (raw in, raw out for the binary ones).
result_bytes <- c(edt_1_1_1 = 8, edt_4_1_1 = 8, cityblock = 8, chessboard = 8, label_26 = 4,
                  fill_holes = 1, remove_small_objects = 1)

read_volume_file <- function(shape, n) {
  array(readBin(file.path(dir, sprintf("%s_%d.u8", shape, n)), "raw", n^3), c(n, n, n))
}

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

# MB beyond the volume and the result, and ms, of one call in a fresh process.
fresh_call <- function(shape, n, operation) {
  code <- c(
    if (nzchar(lib)) sprintf(".libPaths(c('%s', .libPaths()))", lib),
    sprintf("status_kb <- %s", paste(deparse(status_kb), collapse = "\n")),
    "suppressPackageStartupMessages(library(vasko))",
    sprintf("v <- array(readBin('%s', 'raw', %d^3), rep(%d, 3))",
            file.path(dir, sprintf("%s_%d.u8", shape, n)), n, n),
    "invisible(gc()); writeLines('5', '/proc/self/clear_refs')",
    "before <- status_kb('VmHWM')",
    sprintf("time <- system.time(out <- %s)[['elapsed']]", calls[[operation]]),
    sprintf("cat((status_kb('VmHWM') - before) / 1024 - %g * %d^3 / 2^20, 1000 * time)",
            result_bytes[[operation]], n))
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  as.numeric(strsplit(system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE), " ")[[1]])
}

if (big > 0L) {
  cat(sprintf("| operation | blobs %d^3 ms (fresh process) | extra MB | extra / (in + out) |\n", big))
  cat("|---|---|---|---|\n")
  for (operation in c("edt_1_1_1", "label_26")) {
    m <- fresh_call("blobs", big, operation)
    cat(sprintf("| %s | %.0f | %.0f | %.1f %% |\n", operation, m[2], m[1],
                100 * m[1] / ((1 + result_bytes[[operation]]) * big^3 / 2^20)))
  }
  quit(save = "no")
}

peers <- utils::read.delim(file.path(dir, "peers.tsv"))
rows <- list()
for (n in sort(unique(peers$n))) {
  for (shape in c("blobs", "tubes")) {
    v <- read_volume_file(shape, n)
    background <- v == as.raw(0)  # mmand measures to the nearest non-zero element
    for (operation in names(calls)) {
      f <- eval(parse(text = sprintf("function() %s", calls[[operation]])))
      first <- system.time(out <- f())[["elapsed"]]
      rm(out)
      t <- median_runtime(f, first, max_runs = if (n > 256) 3 else 5)
      mmand_ms <- NA
      if (startsWith(operation, "edt")) {
        pixdim <- if (operation == "edt_4_1_1") c(4, 1, 1) else c(1, 1, 1)
        g <- function() mmand::distanceTransform(background, pixdim = pixdim, threads = 1L)
        first_m <- system.time(out <- g())[["elapsed"]]
        if (n == 256) {
          ours <- eval(parse(text = calls[[operation]]))
          cat(sprintf("# mmand vs vasko, %s %d %s: largest difference %g\n", shape, n, operation,
                      max(abs(as.vector(out) - as.vector(ours)))))
          rm(ours)
        }
        rm(out)
        mmand_ms <- 1000 * median_runtime(g, first_m, max_runs = if (n > 256) 1 else 3)$median
      }
      extra <- fresh_call(shape, n, operation)
      peer <- peers$ms[peers$shape == shape & peers$n == n & peers$operation == operation]
      rows[[length(rows) + 1L]] <- data.frame(
        shape = shape, n = n, operation = operation, vasko_ms = 1000 * t$median, peer_ms = peer,
        mmand_ms = mmand_ms, extra_mb = extra[1],
        extra_share = extra[1] / ((1 + result_bytes[[operation]]) * n^3 / 2^20), fresh_ms = extra[2])
      print(rows[[length(rows)]], row.names = FALSE)
    }
    rm(v, background)
    invisible(gc())
  }
}
res <- do.call(rbind, rows)
utils::write.table(res, file.path(dir, "vasko.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
growth <- function(r) {
  small <- res$vasko_ms[res$shape == r$shape & res$operation == r$operation & res$n == min(res$n)]
  if (r$n == min(res$n)) "" else sprintf("%.1f ×", r$vasko_ms / small)
}
cat("\n| volume | operation | vasko ms | scipy/skimage ms | vasko ÷ peer | mmand ms | vasko ÷ mmand | growth | extra MB | extra ÷ (in + out) | fresh ms |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|\n")
for (i in seq_len(nrow(res))) {
  r <- res[i, ]
  cat(sprintf("| %s %d³ | %s | %.0f | %.0f | %.3f | %s | %s | %s | %.0f | %.1f %% | %.0f |\n",
              r$shape, r$n, r$operation, r$vasko_ms, r$peer_ms, r$vasko_ms / r$peer_ms,
              if (is.na(r$mmand_ms)) "" else sprintf("%.0f", r$mmand_ms),
              if (is.na(r$mmand_ms)) "" else sprintf("%.3f", r$vasko_ms / r$mmand_ms),
              growth(r), r$extra_mb, 100 * r$extra_share, r$fresh_ms))
}
