# Time and memory of read_volume() on TIFF stacks of 512 x 512 pixels a
# page (8-bit, LZW), beside the tiff package's own reading of every page
# (readTIFF(all = TRUE), doubles) and, for small stacks, page-by-page
# read_binary(); and a stack of 2000 pages of 64 x 64 pixels. Run by bench/read_volume.sh, which measures each call's
# peak memory in a fresh R process under GNU time.
#
#   Rscript bench/read_volume.R make FOLDER          # writes the stacks
#   Rscript bench/read_volume.R run CASE FILE [REPS] # one case, prints seconds
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(vasko))
if (args[[1]] == "make") {
  folder <- args[[2]]
  dir.create(folder, showWarnings = FALSE, recursive = TRUE)
  side <- 512
  for (slices in c(64, 128, 256, 512)) {
    file <- file.path(folder, sprintf("stack-%d.tif", slices))
    if (file.exists(file)) next
    # Tubes and blobs: a smooth field cut at a level, different in every slice.
    x <- sin(seq_len(side) / 7)
    y <- cos(seq_len(side) / 11)
    pages <- lapply(seq_len(slices), function(k) {
      field <- outer(x, y, "+") + sin(k / 5)
      (field > 0.4) * 0.9 + 0.05
    })
    tiff::writeTIFF(pages, file, bits.per.sample = 8L, compression = "LZW")
  }
  # Many small pages, where decoding them one call a page costs most.
  file <- file.path(folder, "small-2000.tif")
  if (!file.exists(file)) {
    pages <- lapply(seq_len(2000), function(k) (outer(sin(1:64 / 5), cos(1:64 / 3 + k / 9), "+") > 0) * 1)
    tiff::writeTIFF(pages, file, bits.per.sample = 8L, compression = "LZW")
  }
  quit(save = "no")
}
case <- args[[2]]
file <- args[[3]]
reps <- if (length(args) >= 4) as.integer(args[[4]]) else 3L
options(vasko.max_pixels = 2^31, vasko.max_memory = 20e9)
run <- switch(case,
  load = function() NULL,
  integer = function() read_volume(file),
  raw = function() read_volume(file, type = "raw"),
  otsu = function() read_volume(file, threshold = "otsu", type = "raw"),
  grey = function() read_volume(file, threshold = NULL),
  readTIFF = function() tiff::readTIFF(file, all = TRUE),
  pages = function() lapply(seq_len(count_pages(file)), function(k) read_binary(file, page = k)))
times <- vapply(seq_len(reps), function(i) {
  gc()
  system.time(result <- run())[["elapsed"]]
}, 1)
cat(sprintf("%s %s %.3f\n", case, basename(file), stats::median(times)))
