#!/bin/sh
# The one entry point of the benchmarks: runs the scripts of one family.
#
#   R_LIBS=LIB bench/run.sh FAMILY [ARGS...]
#
# FAMILY is one of
#   thinning, distance  routines.sh [--quick] [OUT_DIR]: every thinning
#                       method, the distance transforms and both medial
#                       axes against their peers, one report (run.md)
#   cleanup             cleanup_speed.R [IMAGE_DIR] on the images of
#                       make_images.py (made in IMAGE_DIR if missing)
#   graph               bench_graph.R [REPORT]
#   batch               bench_batch.R [RUNS] [REPORT]
#   readers             read_memory.R [SIDE] [FOLDER], then fuzz_readers.R
#                       with its defaults
#   pictures            large_pictures.sh [SIZE] [CASE ...]
#
# ARGS go to the family's script. bench/README.md says which report in
# bench/results/ each family keeps, and which scripts are run by hand.
set -e
here=$(cd "$(dirname "$0")" && pwd)
family=$1
[ $# -gt 0 ] && shift
case "$family" in
  thinning|distance)
    exec sh "$here/routines.sh" "$@" ;;
  cleanup)
    images=${1:-${TMPDIR:-/tmp}/vasko-bench/images}
    [ $# -gt 0 ] && shift
    if [ ! -f "$images/manifest.tsv" ]; then /usr/bin/python3 "$here/make_images.py" "$images"; fi
    exec Rscript "$here/cleanup_speed.R" "$images" "$@" ;;
  graph)
    exec Rscript "$here/bench_graph.R" "$@" ;;
  batch)
    exec Rscript "$here/bench_batch.R" "$@" ;;
  readers)
    Rscript "$here/read_memory.R" "$@"
    exec Rscript "$here/fuzz_readers.R" ;;
  pictures)
    exec sh "$here/large_pictures.sh" "$@" ;;
  *)
    echo "usage: bench/run.sh FAMILY [ARGS...], FAMILY one of:" >&2
    echo "  thinning distance cleanup graph batch readers pictures" >&2
    exit 2 ;;
esac
