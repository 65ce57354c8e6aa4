# A mutation fuzzer for read_binary(), read_grey() and count_pages(): valid
# PNG, JPEG and TIFF seeds are mutated (byte flips, flips in the header,
# truncation; TIFF directory entries given count 0, another type, a huge
# count or a wild offset; JPEG and PNG sizes blown up; NUL bytes in PNG
# chunk types) and read in child R processes, so that a crash (a segfault
# or an abort in a decoder) is seen and pinned to its file instead of
# ending the run. Every outcome must be an image, a classed vasko error
# naming the file, or that with classed warnings naming the file.
#
#   R CMD INSTALL -l /tmp/lib-fuzz .
#   R_LIBS=/tmp/lib-fuzz Rscript bench/fuzz_readers.R [mutants per seed] [seed] [folder] [seeds]
#
# `seeds` is a regular expression that picks seed files by name ("tif$"
# for the TIFF ones only).
#
# Each child runs under `ulimit -v` (8 GB) so that a decoder that trusts a
# huge header fails to allocate instead of taking the machine.
args <- commandArgs(trailingOnly = TRUE)
per_seed <- if (length(args) >= 1) as.integer(args[[1]]) else 100L
seed <- if (length(args) >= 2) as.integer(args[[2]]) else 20270102L
folder <- if (length(args) >= 3) args[[3]] else file.path(tempdir(), "vasko-fuzz")
pick <- if (length(args) >= 4) args[[4]] else "."
set.seed(seed)
dir.create(folder, showWarnings = FALSE, recursive = TRUE)
script_dir <- dirname(normalizePath(sub("--file=", "", grep("--file=", commandArgs(), value = TRUE)[1])))
source(file.path(script_dir, "..", "tests", "testthat", "helper-tiff-writer.R"))

# ---- Seeds -----------------------------------------------------------------
grey <- outer(1:24, 1:32, function(i, j) ((i %/% 6 + j %/% 8) %% 2) * 0.7 + 0.1)
rgb <- array(c(grey, t(matrix(seq(0, 1, length.out = 768), 32)), 1 - grey), c(24, 32, 3))
seeds <- list()
add <- function(name, writer) {
  path <- file.path(folder, paste0("seed-", name))
  writer(path)
  seeds[[name]] <<- readBin(path, "raw", file.size(path))
}
add("grey.png", function(p) png::writePNG(grey, p))
add("rgba.png", function(p) png::writePNG(array(c(rgb, grey), c(24, 32, 4)), p))
add("grey.jpg", function(p) jpeg::writeJPEG(grey, p, quality = 0.9))
add("rgb.jpg", function(p) jpeg::writeJPEG(rgb, p, quality = 0.9))
cmyk <- file.path(script_dir, "..", "tests", "testthat", "fixtures", "cmyk-square.jpg")
if (file.exists(cmyk)) seeds[["cmyk.jpg"]] <- readBin(cmyk, "raw", file.size(cmyk))
add("grey8.tif", function(p) tiff::writeTIFF(grey, p, bits.per.sample = 8L))
add("rgb16.tif", function(p) tiff::writeTIFF(rgb, p, bits.per.sample = 16L))
add("lzw.tif", function(p) tiff::writeTIFF(rgb, p, bits.per.sample = 8L, compression = "LZW"))
add("pages.tif", function(p) tiff::writeTIFF(list(grey, 1 - grey, grey / 2), p, bits.per.sample = 8L))
add("bit1.tif", function(p) write_test_tiff(p, round(grey), bits = 1, rows = 5))
add("planar.tif", function(p) write_test_tiff(p, round(rgb * 255), planar = 2, rows = 7))
add("float64.tif", function(p) write_test_tiff(p, grey, bits = 64, format = 3, endian = "big"))
if (requireNamespace("magick", quietly = TRUE)) {
  image <- magick::image_read(rgb)
  add("progressive.jpg", function(p) {
    magick::image_write(magick::image_convert(image, "jpeg", interlace = "Plane"), p)
  })
  add("palette.tif", function(p) magick::image_write(magick::image_quantize(image, 16), p, format = "tiff"))
}

seeds <- seeds[grepl(pick, names(seeds))]

# ---- Mutations -------------------------------------------------------------
u16 <- function(b, little) sum(as.numeric(if (little) b else rev(b)) * 256^(0:1))
u32 <- function(b, little) sum(as.numeric(if (little) b else rev(b)) * 256^(0:3))
put32 <- function(x, little) {
  b <- as.raw((x %/% 256^(0:3)) %% 256)
  if (little) b else rev(b)
}

# The byte positions of the first directory's entries of a classic TIFF.
tiff_entries <- function(bytes) {
  little <- bytes[1] == as.raw(0x49)
  at <- u32(bytes[5:8], little)
  if (at + 2 > length(bytes)) return(NULL)
  n <- u16(bytes[at + 1:2], little)
  starts <- at + 2 + 12 * (seq_len(n) - 1)
  list(little = little, starts = starts[starts + 12 <= length(bytes)])
}

mutate <- function(bytes, name) {
  kinds <- c("flip", "flip_header", "truncate")
  if (grepl("tif$", name)) kinds <- c(kinds, "tiff_count0", "tiff_count", "tiff_type", "tiff_value")
  if (grepl("jpg$", name)) kinds <- c(kinds, "jpeg_size")
  if (grepl("png$", name)) kinds <- c(kinds, "png_size", "png_nul")
  kind <- sample(kinds, 1)
  out <- bytes
  n <- length(bytes)
  if (kind == "flip") {
    at <- sample.int(n, sample(1:8, 1))
    out[at] <- as.raw(sample.int(256, length(at), replace = TRUE) - 1L)
  } else if (kind == "flip_header") {
    at <- sample.int(min(n, 96L), sample(1:4, 1))
    out[at] <- as.raw(sample.int(256, length(at), replace = TRUE) - 1L)
  } else if (kind == "truncate") {
    out <- bytes[seq_len(sample.int(n - 1L, 1))]
  } else if (startsWith(kind, "tiff_")) {
    entries <- tiff_entries(bytes)
    if (is.null(entries) || length(entries$starts) == 0L) return(list(bytes = out, kind = kind))
    at <- sample(entries$starts, 1)
    little <- entries$little
    if (kind == "tiff_count0") out[at + 5:8] <- put32(0, little)
    if (kind == "tiff_count") out[at + 5:8] <- put32(sample(c(2, 3, 255, 65535, 2^31, 2^32 - 1), 1), little)
    if (kind == "tiff_type") out[at + 3:4] <- (if (little) identity else rev)(as.raw(c(sample(0:20, 1), 0)))
    if (kind == "tiff_value") {
      out[at + 9:12] <- put32(sample(c(0, 1, 7, n - 1, n + 1, 2^31, 2^32 - 1), 1), little)
    }
  } else if (kind == "jpeg_size") {
    sof <- which(bytes[-n] == as.raw(0xff) & bytes[-1] %in% as.raw(c(0xc0, 0xc1, 0xc2)))
    if (length(sof) > 0L) out[sof[1] + 5:8] <- as.raw(c(0x3e, 0x80, 0x3e, 0x80))  # 16000 x 16000
  } else if (kind == "png_size") {
    out[17:24] <- as.raw(sample(c(0x00, 0x3e, 0x80, 0xff), 8, replace = TRUE))
  } else if (kind == "png_nul") {
    out[13 + sample(0:3, 1)] <- as.raw(0)
  }
  list(bytes = out, kind = kind)
}

cases <- list()
for (name in names(seeds)) {
  for (k in seq_len(per_seed)) {
    m <- mutate(seeds[[name]], name)
    path <- file.path(folder, sprintf("%s-%04d-%s.%s", sub("\\..*", "", name), k, m$kind,
                                      sub(".*\\.", "", name)))
    writeBin(m$bytes, path)
    cases[[length(cases) + 1L]] <- path
  }
}
files <- unlist(cases)

# ---- Children ----------------------------------------------------------------
child <- file.path(folder, "child.R")
writeLines(c(
  "args <- commandArgs(trailingOnly = TRUE)",
  "files <- readLines(args[[1]])",
  "log <- file(args[[2]], 'a')",
  "suppressPackageStartupMessages(library(vasko))",
  "for (f in files) {",
  "  cat('START', f, '\\n', file = log); flush(log)",
  "  problems <- character(0)",
  "  named <- function(m) grepl(basename(f), m, fixed = TRUE)",
  "  outcome <- tryCatch(withCallingHandlers({",
  "      utils::capture.output(x <- read_binary(f), type = 'message')",
  "      count_pages(f)",
  "      if (!is.integer(x) || !is.matrix(x) || !all(x %in% 0:1)) problems <- c(problems, 'not an image')",
  "      'ok'",
  "    }, warning = function(w) {",
  "      if (!inherits(w, 'vasko_warning') || !named(conditionMessage(w)))",
  "        problems <<- c(problems, paste('warning:', conditionMessage(w)))",
  "      invokeRestart('muffleWarning')",
  "    }), error = function(e) {",
  "      if (!inherits(e, 'vasko_error') || !named(conditionMessage(e)))",
  "        problems <<- c(problems, paste('error:', class(e)[1], conditionMessage(e)))",
  "      cat('MSG', f, gsub('\\n', ' ', conditionMessage(e)), '\\n', file = log)",
  "      class(e)[1]",
  "    })",
  "  cat('END', f, outcome, gsub('\\n', ' ', paste(problems, collapse = ' | ')), '\\n', file = log)",
  "  flush(log)",
  "}"), child)

log_file <- file.path(folder, "outcomes.log")
unlink(log_file)
remaining <- files
crashes <- character(0)
started <- Sys.time()
while (length(remaining) > 0L) {
  list_file <- file.path(folder, "todo.txt")
  writeLines(remaining, list_file)
  status <- system2("sh", c("-c", shQuote(sprintf("ulimit -v 8000000; exec %s --vanilla %s %s %s",
                                                  file.path(R.home("bin"), "Rscript"), shQuote(child),
                                                  shQuote(list_file), shQuote(log_file)))),
                    stdout = FALSE, stderr = FALSE)
  lines <- readLines(log_file)
  done <- sub("^END (\\S+) .*", "\\1", grep("^END ", lines, value = TRUE))
  starts <- sub("^START (\\S+) *$", "\\1", grep("^START ", lines, value = TRUE))
  last <- tail(starts, 1)
  if (status != 0 && length(last) == 1L && !last %in% done) {
    crashes <- c(crashes, last)
    cat(sprintf("END %s CRASH exit status %d \n", last, status), file = log_file, append = TRUE)
    done <- c(done, last)
  }
  remaining <- setdiff(remaining, done)
  if (status != 0 && length(remaining) > 0L && identical(last, character(0))) stop("the child did not start")
}
lines <- grep("^END ", readLines(log_file), value = TRUE)
outcome <- sub("^END \\S+ (\\S+).*", "\\1", lines)
problems <- lines[grepl("CRASH", lines) | nchar(trimws(sub("^END \\S+ \\S+", "", lines))) > 0]
kind <- sub("^[^-]+-[0-9]+-([a-z0-9_]+)\\..*", "\\1", basename(sub("^END (\\S+) .*", "\\1", lines)))
format <- sub(".*\\.", "", sub("^END (\\S+) .*", "\\1", lines))

cat(sprintf("vasko %s, seed %d, %d seeds x %d mutants = %d files, %.0f s\n",
            as.character(utils::packageVersion("vasko")), seed, length(seeds), per_seed,
            length(files), as.numeric(Sys.time()) - as.numeric(started)))
print(table(format = format, outcome = outcome))
cat("\nmutations:\n")
print(table(kind))
cat(sprintf("\ncrashes: %d; files with an unclassed error or warning, or one not naming the file: %d\n",
            length(crashes), length(problems)))
if (length(problems) > 0L) writeLines(head(problems, 40))
# Every error of libtiff goes through the tiff package's error handler,
# which is itself fragile: the directory checks should leave few.
log_lines <- readLines(log_file)
failed <- sub(".*decoder failed \\((.*)\\)\\. The file.*", "\\1",
              grep("^MSG .*TIFF decoder failed", log_lines, value = TRUE))
cat(sprintf("\nTIFF files that reached a libtiff error: %d\n", length(failed)))
print(head(sort(table(sub(":.*", "", failed)), decreasing = TRUE), 15))
