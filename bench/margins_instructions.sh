#!/bin/sh
# Instructions and branches of one thinning engine on one bench image,
# counted by callgrind (valgrind), which a shared machine's load does not
# change; a thinning call's timings there can swing by a fifth.
#
#   sh bench/margins_instructions.sh LIB IMAGE_DIR IMAGE METHOD 'FUNCTION*'
#
# e.g. LIB IMAGES blobs_2048x2048 k3m 'vasko::k3m_rows*' counts K3M's engine
# (both iterations and final passes) in one thin() call; the line printed
# is callgrind's total: instructions, conditional branches, and those the
# simulated predictor missed.
set -e
lib=$1; images=$2; image=$3; method=$4; collect=$5
out=$(mktemp -d)
cat > "$out/call.R" <<'R'
args <- commandArgs(TRUE)
.libPaths(c(args[1], .libPaths()))
suppressPackageStartupMessages(library(vasko))
m <- utils::read.delim(file.path(args[2], "manifest.tsv"), stringsAsFactors = FALSE)
row <- m[m$name == args[3], ]
img <- readBin(row$file, "integer", n = row$nrow * row$ncol, size = 4, endian = "little")
dim(img) <- c(row$nrow, row$ncol)
invisible(thin(img, method = args[4]))
R
valgrind --tool=callgrind --trace-children=yes --branch-sim=yes \
  --toggle-collect="$collect" --callgrind-out-file="$out/cg.%p" \
  Rscript "$out/call.R" "$lib" "$images" "$image" "$method" > /dev/null 2>&1
biggest=$(ls -S "$out"/cg.* | head -1)
callgrind_annotate "$biggest" 2>/dev/null | grep "PROGRAM TOTALS"
rm -rf "$out"
