#!/bin/sh
# Two builds of vasko and OpenCV (one thread) in turns, a few rounds, each
# pinned to one core, so that all three see the same load; then the best
# and the median call of each.
#
#   bench/distance_input.sh BEFORE_LIB AFTER_LIB IMAGE_DIR OUT_DIR [ROUNDS] [CORE]
set -e
here=$(cd "$(dirname "$0")" && pwd)
before=$1; after=$2; images=$3; out=$4
rounds=${5:-3}; core=${6:-3}
mkdir -p "$out"
for round in $(seq "$rounds"); do
  echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  R_LIBS=$before taskset -c "$core" Rscript "$here/distance_input.R" "$images" "$out/before-$round.csv" before
  R_LIBS=$after taskset -c "$core" Rscript "$here/distance_input.R" "$images" "$out/after-$round.csv" after
  taskset -c "$core" /usr/bin/python3 "$here/distance_input_peer.py" "$images" "$out/opencv-$round.csv"
done
Rscript -e '
  files <- list.files(commandArgs(TRUE)[1], "^(before|after|opencv)-[0-9]+[.]csv$", full.names = TRUE)
  times <- do.call(rbind, lapply(files, utils::read.csv))
  stats <- aggregate(ms ~ build + image + metric, times, function(x) c(best = min(x), median = stats::median(x), calls = length(x)))
  stats <- cbind(stats[1:3], as.data.frame(stats$ms))
  wide <- reshape(stats[c("build", "image", "metric", "best", "median")], idvar = c("image", "metric"),
                  timevar = "build", direction = "wide")
  wide$after_over_opencv <- wide$median.after / wide$median.opencv1
  wide$before_over_opencv <- wide$median.before / wide$median.opencv1
  options(width = 200)
  print(format(wide[order(wide$metric, wide$image), ], digits = 3), row.names = FALSE)
' "$out"
