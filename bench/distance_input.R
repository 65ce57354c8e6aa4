# Every call's time of distance_transform() on the 2048 x 2048 bench images,
# for comparing two builds call by call; distance_input.sh alternates them.
#
# Usage: R_LIBS=LIB Rscript bench/distance_input.R IMAGE_DIR OUT_CSV BUILD [CALLS]
# Each call is timed on its own after gc(), as bench_distance.R does.
args <- commandArgs(trailingOnly = TRUE)
image_dir <- args[1]
out_csv <- args[2]
build <- args[3]
calls <- if (length(args) >= 4) as.integer(args[4]) else 15L
suppressPackageStartupMessages(library(vasko))

manifest <- utils::read.delim(file.path(image_dir, "manifest.tsv"), stringsAsFactors = FALSE)
manifest <- manifest[manifest$nrow == 2048 & manifest$ncol == 2048, ]

rows <- list()
for (i in seq_len(nrow(manifest))) {
  entry <- manifest[i, ]
  img <- readBin(entry$file, "integer", n = entry$nrow * entry$ncol, size = 4, endian = "little")
  dim(img) <- c(entry$nrow, entry$ncol)
  for (metric in c("euclidean", "cityblock", "chessboard")) {
    ms <- numeric(calls)
    for (k in seq_len(calls)) {
      out <- NULL
      gc()
      start <- Sys.time()
      out <- distance_transform(img, metric)
      ms[k] <- 1000 * as.numeric(Sys.time() - start, units = "secs")
    }
    rows[[length(rows) + 1]] <- data.frame(build = build, image = entry$name, metric = metric,
                                           call = seq_len(calls), ms = ms)
  }
}
utils::write.csv(do.call(rbind, rows), out_csv, row.names = FALSE)
