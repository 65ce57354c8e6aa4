#!/bin/sh
# Peak memory (maximum resident set size, GNU time) and time of every
# picture function, and of compare_methods(), on a 20000 x 20000 image and a
# 1 x 50 000 000 strip, each in a fresh R process, one after the other. The
# "input" case only builds the image: the floor every other case starts from.
#
#   R CMD INSTALL -l /tmp/lib-bench .
#   R_LIBS=/tmp/lib-bench sh bench/large_pictures.sh [SIZE] [CASE ...]
size=${1:-20000}
[ $# -gt 0 ] && shift
cases=${*:-input plot_binary plot_binary_strip plot_distance plot_medial_axis plot_skeleton sketch compare_methods}
here=$(dirname "$0")
echo "| case | image | seconds (the call) | R heap at most during the call (GB) | peak RSS of the process (GB) | exit |"
echo "|---|---|---|---|---|---|"
for case in $cases; do
  log=$(mktemp)
  /usr/bin/time -v Rscript "$here/large_pictures.R" "$case" "$size" > "$log.out" 2> "$log"
  status=$?
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  line=$(grep '^RESULT' "$log.out")
  seconds=$(echo "$line" | sed -n 's/.*seconds=//p')
  seconds=$(echo "$line" | sed -n 's/.*seconds=\([^ ]*\).*/\1/p')
  heap=$(echo "$line" | sed -n 's/.*heap=//p')
  image=$(echo "$line" | sed -n 's/.*size=\([^ ]*\).*/\1/p')
  echo "| $case | ${image:-$size} | ${seconds:-failed} | ${heap:--} | $(awk -v k="$peak" 'BEGIN { printf "%.2f", k / 1048576 }') | $status |"
  [ $status -ne 0 ] && tail -3 "$log" >&2
  rm -f "$log" "$log.out"
done
