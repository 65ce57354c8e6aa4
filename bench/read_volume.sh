#!/bin/bash
# Peak memory (GNU time's maximum resident set) and median time of
# read_volume() and its peers, one fresh R process a case. Results in
# bench/results/read-volume.md by hand.
#   R CMD INSTALL -l /tmp/lib-bench . && R_LIBS=/tmp/lib-bench bash bench/read_volume.sh [FOLDER]
set -e
here=$(dirname "$0")
folder=${1:-/tmp/vasko-read-volume}
Rscript "$here/read_volume.R" make "$folder"
for slices in 64 128 256 512; do
  file="$folder/stack-$slices.tif"
  cases="load integer raw otsu grey readTIFF"
  if [ "$slices" -le 128 ]; then cases="$cases pages"; fi
  for case in $cases; do
    reps=3
    /usr/bin/time -f "%M" -o /tmp/read-volume-rss Rscript "$here/read_volume.R" run $case "$file" $reps | tr '\n' ' '
    echo "peak_kb $(cat /tmp/read-volume-rss)"
  done
done
for case in integer readTIFF pages; do
  /usr/bin/time -f "%M" -o /tmp/read-volume-rss Rscript "$here/read_volume.R" run $case "$folder/small-2000.tif" 1 | tr '\n' ' '
  echo "peak_kb $(cat /tmp/read-volume-rss)"
done
