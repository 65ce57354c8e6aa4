# Distances and clean-up of volumes through the exported functions, one
# thread, next to scipy and scikit-image (timed by volume_workflow.py on the
# same volumes) and mmand's distanceTransform():
#
#   /usr/bin/python3 bench/volume_workflow.py DIR 256,512
#   Rscript bench/volume_workflow.R DIR LIB            (the table)
#   /usr/bin/python3 bench/volume_workflow.py DIR 0 1024
#   Rscript bench/volume_workflow.R DIR LIB 1024       (EDT and labelling at 1024^3)
#   Rscript bench/volume_workflow.R DIR LIB cleanup BASE_LIB [ROUNDS]
#                                   (clean-up only: LIB against BASE_LIB)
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
cleanup_mode <- length(args) >= 3 && args[[3]] == "cleanup"
big <- if (length(args) >= 3 && !cleanup_mode) as.integer(args[[3]]) else 0L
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

# Clean-up of volumes, one library against another: each round times both
# in fresh processes, one after the other (medians of 7 calls at 512^3, 15
# at 256^3, after a first call), so that the machine's load reaches both
# alike. "floor" is `raw(length(v))` measured the same way: a fresh result
# of the size of the clean-up's, zeroed by R, which at 256^3 R's allocator
# takes from memory it has used before and at 512^3 from new pages.
if (cleanup_mode) {
  base_lib <- args[[4]]
  rounds <- if (length(args) >= 5) as.integer(args[[5]]) else 5L
  cleanup_calls <- c(fill_holes = "fill_holes(v)", remove_small_objects = "remove_small_objects(v, 64)",
                     label_26 = "label_components(v)", floor = "raw(length(v))")
  cleanup_bytes <- c(fill_holes = 1, remove_small_objects = 1, label_26 = 4, floor = 1)
  time_library <- function(library_path) {
    code <- c(
      sprintf(".libPaths(c('%s', .libPaths()))", library_path),
      "suppressPackageStartupMessages(library(vasko))",
      sprintf("source('%s')", file.path(here, "timing.R")),
      sprintf("calls <- c(%s)", paste(sprintf("%s = \"%s\"", names(cleanup_calls), cleanup_calls),
                                      collapse = ", ")),
      "for (n in c(256, 512)) for (shape in c('blobs', 'tubes')) {",
      sprintf("  v <- array(readBin(file.path('%s', sprintf('%%s_%%d.u8', shape, n)), 'raw', n^3), rep(n, 3))", dir),
      "  for (op in names(calls)) {",
      "    f <- eval(parse(text = sprintf('function() %s', calls[[op]])))",
      "    first <- system.time(out <- f())[['elapsed']]; rm(out)",
      "    t <- median_runtime(f, first, max_runs = if (n > 256) 7 else 15, budget = 10)",
      "    cat(shape, n, op, 1000 * t$median, 1000 * t$best, '\\n', sep = '\\t')",
      "  }",
      "}")
    script <- tempfile(fileext = ".R")
    on.exit(unlink(script))
    writeLines(code, script)
    out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE)
    utils::read.delim(text = out, header = FALSE,
                      col.names = c("shape", "n", "operation", "ms", "best_ms", "empty"))[, 1:5]
  }
  runs <- list()
  for (round in seq_len(rounds)) {
    for (which in c("before", "after")) {
      r <- time_library(if (which == "before") base_lib else lib)
      r$which <- which
      r$round <- round
      runs[[length(runs) + 1L]] <- r
    }
  }
  runs <- do.call(rbind, runs)
  utils::write.table(runs, file.path(dir, "cleanup-runs.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
  lib_for <- c(before = base_lib, after = lib)
  summary_of <- function(shape, n, operation, which) {
    ms <- runs$ms[runs$shape == shape & runs$n == n & runs$operation == operation & runs$which == which]
    c(median = stats::median(ms), low = min(ms), high = max(ms))
  }
  cat(sprintf("\n%d rounds; ms: median of the rounds' medians [lowest-highest]\n\n", rounds))
  cat("| volume | operation | before ms | after ms | after ÷ before | growth 256³ → 512³ before / after | extra MB before / after | extra ÷ (in + out) before / after | fresh ms before / after | peer ms | after ÷ peer |\n")
  cat("|---|---|---|---|---|---|---|---|---|---|---|\n")
  peers <- utils::read.delim(file.path(dir, "peers.tsv"))
  for (shape in c("blobs", "tubes")) for (operation in names(cleanup_calls)) for (n in c(256, 512)) {
    b <- summary_of(shape, n, operation, "before")
    a <- summary_of(shape, n, operation, "after")
    growth <- if (n == 512) sprintf("%.1f / %.1f", b[["median"]] / summary_of(shape, 256, operation, "before")[["median"]],
                                    a[["median"]] / summary_of(shape, 256, operation, "after")[["median"]]) else ""
    fresh <- lapply(lib_for, function(l) {
      old_lib <- lib
      lib <<- l
      on.exit(lib <<- old_lib)
      calls[[operation]] <<- cleanup_calls[[operation]]
      result_bytes[[operation]] <<- cleanup_bytes[[operation]]
      fresh_call(shape, n, operation)
    })
    share <- function(m) 100 * m[1] / ((1 + cleanup_bytes[[operation]]) * n^3 / 2^20)
    peer <- peers$ms[peers$shape == shape & peers$n == n & peers$operation == operation]
    cat(sprintf("| %s %d³ | %s | %.1f [%.0f-%.0f] | %.1f [%.0f-%.0f] | %.2f | %s | %.2f / %.2f | %.1f %% / %.1f %% | %.0f / %.0f | %s | %s |\n",
                shape, n, operation, b[["median"]], b[["low"]], b[["high"]], a[["median"]], a[["low"]], a[["high"]],
                a[["median"]] / b[["median"]], growth, fresh$before[1], fresh$after[1],
                share(fresh$before), share(fresh$after), fresh$before[2], fresh$after[2],
                if (length(peer)) sprintf("%.0f", peer) else "",
                if (length(peer)) sprintf("%.3f", a[["median"]] / peer) else ""))
  }
  quit(save = "no")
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
