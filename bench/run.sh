#!/bin/sh
# Benchmark of every registered routine against its peers, on one machine in
# one run. Needs Debian's python3-skimage, python3-scipy and python3-opencv
# and the package installed into R_LIBS.
#
#   R_LIBS=/tmp/lib bench/run.sh [--quick] [OUT_DIR]
#
# --quick uses only the 512 x 512 images. Images are cached
# in OUT_DIR/images; the report is OUT_DIR/report.md.
set -e
here=$(cd "$(dirname "$0")" && pwd)
quick=""
if [ "$1" = "--quick" ]; then quick="--quick"; shift; fi
out=${1:-/tmp/vasko-bench${quick:+-quick}}
python=/usr/bin/python3
# Large blocks come straight from the kernel and go back when freed, so the
# peak resident set of each call shows what that call allocated.
export MALLOC_MMAP_THRESHOLD_=131072
mkdir -p "$out"
if [ ! -f "$out/images/manifest.tsv" ]; then
  "$python" "$here/make_images.py" "$out/images" $quick
fi
Rscript "$here/bench_vasko.R" "$out/images" "$out/vasko.csv"
"$python" "$here/bench_peers.py" "$out/images" "$out/peers.csv"
"$python" "$here/report.py" "$out/vasko.csv" "$out/peers.csv" "$out/report.md"
echo "report: $out/report.md"
