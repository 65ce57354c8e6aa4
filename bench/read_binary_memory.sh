#!/bin/sh
# Peak memory and time of read_binary() on a 20000 x 20000 grey PNG, in a
# fresh R process each (maximum resident set size from GNU time), against
# an R process that does nothing. Needs /usr/bin/time, Debian's python3-pil
# for the image, about 5 GB of free memory for this version and 12 GB for
# the version before the compiled threshold.
#
#   R CMD INSTALL -l LIB .
#   R_LIBS=LIB sh bench/read_binary_memory.sh [folder]
set -e
dir=${1:-${TMPDIR:-/tmp}/vasko-read-bench}
mkdir -p "$dir"
if [ ! -f "$dir/big.png" ]; then
  /usr/bin/python3 - "$dir/big.png" <<'PY'
import sys
import numpy as np
from PIL import Image
n = 20000
im = np.zeros((n, n), dtype=np.uint8)
for k in range(40):  # bright strokes and grey discs on black
    r = 200 + k * 480
    im[r:r + 60, 500:19500] = 255
yy, xx = np.ogrid[:n, :n]
for cy, cx in [(5000, 5000), (15000, 8000), (9000, 16000)]:
    im[(yy - cy) ** 2 + (xx - cx) ** 2 < 1500 ** 2] = 180
Image.fromarray(im, mode="L").save(sys.argv[1], optimize=True)
PY
fi
run() {
  label=$1
  shift
  /usr/bin/time -v Rscript -e "$@" > "$dir/$label.log" 2>&1
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/$label.log")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/$label.log")
  echo "| $label | $(echo "$peak / 1048576" | bc -l | cut -c1-5) GB | $(echo "$peak * 1024 / 400000000" | bc -l | cut -c1-5) | $wall |"
}
echo "commit $(git rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| call | peak RSS | bytes per pixel | wall |"
echo "|---|---|---|---|"
run "R doing nothing" 'invisible(0)'
run "read_binary(file)" "options(vasko.max_pixels = 1e9); x <- vasko::read_binary('$dir/big.png')"
run "read_binary(file, threshold = \"otsu\")" "options(vasko.max_pixels = 1e9); x <- vasko::read_binary('$dir/big.png', threshold = 'otsu')"
