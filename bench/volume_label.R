# Labelling a volume, label_components_3d_cpp(), next to scipy.ndimage.label
# on the same volumes, one thread, medians:
#
#   /usr/bin/python3 bench/volume_label.py /tmp/vasko-volumes 256 512
#   R_LIBS=/tmp/lib-bench Rscript bench/volume_label.R /tmp/vasko-volumes
#
# The Python script writes the volumes (skimage's binary_blobs and straight
# tubes) and scipy's timings; this script times ours on them, checks the
# component counts agree, and prints a markdown table.
library(vasko)
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args) >= 1) args[[1]] else "/tmp/vasko-volumes"
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "timing.R"))
scipy <- read.csv(file.path(dir, "scipy.csv"), stringsAsFactors = FALSE)
label <- get("label_components_3d_cpp", asNamespace("vasko"))
rows <- list()
for (i in seq_len(nrow(scipy))) {
  s <- scipy[i, ]
  n <- s$n
  v <- array(as.integer(readBin(file.path(dir, sprintf("%s-%d.u8", s$kind, n)), "raw", n^3)),
             c(n, n, n))
  first <- system.time(out <- label(v, s$connectivity, 0L))[["elapsed"]]
  stopifnot(max(out) == s$components)
  rm(out)
  t <- median_runtime(function() label(v, s$connectivity, 0L), first, max_runs = 5)
  rows[[i]] <- data.frame(kind = s$kind, n = n, connectivity = s$connectivity,
                          vasko_ms = round(1000 * t$median), scipy_ms = round(s$scipy_ms),
                          ratio = round(1000 * t$median / s$scipy_ms, 2))
  print(rows[[i]])
}
res <- do.call(rbind, rows)
cat("| volume | n | connectivity | vasko ms | scipy ms | vasko ÷ scipy |\n|---|---|---|---|---|---|\n")
cat(sprintf("| %s | %d³ | %d | %d | %d | %.2f |\n", res$kind, res$n, res$connectivity,
            res$vasko_ms, res$scipy_ms, res$ratio), sep = "")
