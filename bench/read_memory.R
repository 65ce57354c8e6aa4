# Peak memory of read_binary() per decoder and layout, in bytes per pixel
# above an R process that only loads vasko, against the estimate that
# read_binary() checks before decoding (bytes_per_pixel() in R/read.R).
# Each read runs in a fresh R process under GNU time.
#
#   R CMD INSTALL -l /tmp/lib-bench .
#   R_LIBS=/tmp/lib-bench Rscript bench/read_memory.R [side] [folder]
#
# `side` is the image's width and height (3000 by default: 9 megapixels).
args <- commandArgs(trailingOnly = TRUE)
side <- if (length(args) >= 1) as.integer(args[[1]]) else 3000L
folder <- if (length(args) >= 2) args[[2]] else file.path(tempdir(), "vasko-read-memory")
dir.create(folder, showWarnings = FALSE, recursive = TRUE)
script_dir <- dirname(normalizePath(sub("--file=", "", grep("--file=", commandArgs(), value = TRUE)[1])))
source(file.path(script_dir, "..", "tests", "testthat", "helper-tiff-writer.R"))
set.seed(1)
n <- side
grey <- outer(seq_len(n), seq_len(n), function(i, j) ((i %/% 97 + j %/% 89) %% 2) * 0.6 + 0.2)
rgb <- array(c(grey, t(grey), 1 - grey), c(n, n, 3))
files <- list(
  "png grey 8" = function(p) png::writePNG(grey, p),
  "png RGB 8" = function(p) png::writePNG(rgb, p),
  "jpeg grey" = function(p) jpeg::writeJPEG(grey, p),
  "jpeg RGB" = function(p) jpeg::writeJPEG(rgb, p),
  "tiff grey 8" = function(p) tiff::writeTIFF(grey, p, bits.per.sample = 8L),
  "tiff RGB 16" = function(p) tiff::writeTIFF(rgb, p, bits.per.sample = 16L),
  "tiff RGB 8 planar (vasko)" = function(p) write_test_tiff(p, array(as.integer(round(rgb * 255)), dim(rgb)),
                                                            planar = 2, rows = 64),
  "tiff grey float64 (vasko)" = function(p) write_test_tiff(p, grey, bits = 64, format = 3, rows = 64)
)
if (requireNamespace("magick", quietly = TRUE)) {
  image <- magick::image_read(rgb)
  files[["jpeg CMYK"]] <- function(p) {
    magick::image_write(magick::image_convert(image, colorspace = "cmyk"), p, format = "jpeg", depth = 8)
  }
  files[["tiff RGB 8 planar LZW (RGBA)"]] <- function(p) {
    magick::image_write(magick::image_convert(image, interlace = "Plane"), p, format = "tiff",
                        compression = "LZW", depth = 8)
  }
}
paths <- character(0)
for (name in names(files)) {
  path <- file.path(folder, paste0(gsub("[^a-z0-9]+", "-", tolower(name)),
                                   if (startsWith(name, "png")) ".png" else if (startsWith(name, "jpeg")) ".jpg" else ".tif"))
  if (!file.exists(path)) files[[name]](path)
  paths[[name]] <- path
}
peak <- function(code) {
  log <- tempfile()
  system2("/usr/bin/time", c("-v", file.path(R.home("bin"), "Rscript"), "-e", shQuote(code)),
          stdout = FALSE, stderr = log)
  kb <- as.numeric(sub(".*: ", "", grep("Maximum resident set size", readLines(log), value = TRUE)))
  kb * 1024
}
base <- peak("suppressPackageStartupMessages(library(vasko)); for (p in c('png', 'jpeg', 'tiff')) loadNamespace(p)")
rows <- lapply(names(paths), function(name) {
  path <- paths[[name]]
  code <- sprintf(paste("suppressPackageStartupMessages(library(vasko)); for (p in c('png', 'jpeg', 'tiff')) loadNamespace(p);",
                        "options(vasko.max_memory = Inf); x <- tryCatch(suppressWarnings(read_binary('%s')), error = function(e) NULL)"), path)
  bytes <- median(vapply(1:3, function(i) peak(code), numeric(1))) - base
  # An older build has no estimate: its column stays empty.
  route <- NA_character_
  estimate <- NA_real_
  if (exists("decode_route", asNamespace("vasko"))) {
    header <- vasko:::image_header(path)
    info <- header$pages[[1]]
    route <- vasko:::decode_route(header$format, info)
    estimate <- vasko:::bytes_per_pixel(route, info, isTRUE(header$cmyk))
  }
  data.frame(file = name, route = route, measured = round(bytes / n^2, 1), estimate = estimate)
})
cat(sprintf("vasko %s, %d x %d pixels, %s, peak RSS above R with vasko loaded (median of 3)\n\n",
            as.character(utils::packageVersion("vasko")), n, n, format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")))
table <- do.call(rbind, rows)
cat("| file | decoder | measured bytes/pixel | estimate |\n|---|---|---|---|\n")
cat(sprintf("| %s | %s | %.1f | %g |\n", table$file, table$route, table$measured, table$estimate), sep = "")
