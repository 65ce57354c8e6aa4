#!/bin/sh
# Benchmark of every registered routine against its peers, on one machine in
# one run. Needs Debian's python3-skimage, python3-scipy and python3-opencv
# and the package installed into R_LIBS.
#
#   R_LIBS=LIB bench/routines.sh [--quick] [OUT_DIR]
#   (or bench/run.sh thinning [--quick] [OUT_DIR], the same)
#
# --quick uses only the 512 x 512 images. Images are cached in OUT_DIR/images;
# the report is OUT_DIR/report.md. BENCH_PEERS=FILE reuses the peer timings
# of an earlier run on the same images (the peers take most of the time);
# BENCH_COMMIT names the commit that was installed when it is not the
# checkout's own (a "before" run of an older build). BENCH_PAIRED_ROUNDS
# (default 5; 0 leaves them out) is the number of rounds of paired.R, which
# times vasko and the peers seconds apart for the goals' ratios.
set -e
here=$(cd "$(dirname "$0")" && pwd)
quick=""
if [ "$1" = "--quick" ]; then quick="--quick"; shift; fi
out=${1:-${TMPDIR:-/tmp}/vasko-bench${quick:+-quick}}
python=/usr/bin/python3
mkdir -p "$out"
if [ ! -f "$out/images/manifest.tsv" ]; then
  "$python" "$here/make_images.py" "$out/images" $quick
fi

commit=${BENCH_COMMIT:-$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)}
{
  echo "commit: $commit"
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
  # nproc counts only the cores this run may use (taskset narrows it).
  echo "cores: $(nproc --all) ($(nproc) open to this run)"
  echo "load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$out/meta.txt"

# One image family at a time: vasko's routines, then the peers on the same
# images, so that each ratio compares timings taken minutes apart rather
# than the two ends of a long run (this machine's speed drifts). Each
# script keeps its "too slow on a smaller image" skips within a family.
families=$(awk -F'\t' 'NR > 1 && !seen[$2]++ { print $2 }' "$out/images/manifest.tsv")
rm -f "$out/vasko.csv" "$out/memory.csv" "$out/distance.csv"
if [ -z "$BENCH_PEERS" ]; then rm -f "$out/peers.csv"; fi
append_csv() {  # the header once, then the rows of each family
  if [ -f "$2" ]; then tail -n +2 "$1" >> "$2"; else cp "$1" "$2"; fi
  rm -f "$1"
}
for family in $families; do
  export BENCH_FAMILY="$family"
  # Times with the allocator as every session has it. Then the peak memory
  # of each call, with large blocks taken straight from the kernel and given
  # back when freed, so that the peak resident set shows what the call
  # allocated (that costs each call its page faults: no timing there).
  BENCH_PART=time Rscript "$here/bench_vasko.R" "$out/images" "$out/vasko-part.csv"
  append_csv "$out/vasko-part.csv" "$out/vasko.csv"
  MALLOC_MMAP_THRESHOLD_=131072 BENCH_PART=memory \
    Rscript "$here/bench_vasko.R" "$out/images" "$out/memory-part.csv"
  append_csv "$out/memory-part.csv" "$out/memory.csv"
  # The distance routines have a script of their own where one exists; its
  # figures replace the ones above in the report.
  if [ -f "$here/bench_distance.R" ]; then
    Rscript "$here/bench_distance.R" "$out/images" "$out/distance-part.csv"
    append_csv "$out/distance-part.csv" "$out/distance.csv"
  fi
  if [ -z "$BENCH_PEERS" ]; then
    "$python" "$here/bench_peers.py" "$out/images" "$out/peers-part.csv"
    append_csv "$out/peers-part.csv" "$out/peers.csv"
  fi
done
unset BENCH_FAMILY
rm -f "$out/paired.csv"
paired_csv=""
if [ "${BENCH_PAIRED_ROUNDS:-5}" != 0 ]; then
  Rscript "$here/paired.R" "$out/images" "$out/paired.csv" "${BENCH_PAIRED_ROUNDS:-5}"
  if [ -f "$out/paired.csv" ]; then paired_csv="$out/paired.csv"; fi
fi
distance_csv=""
if [ -f "$out/distance.csv" ]; then distance_csv="$out/distance.csv"; fi
if [ -n "$BENCH_PEERS" ] && [ "$BENCH_PEERS" != "$out/peers.csv" ]; then cp "$BENCH_PEERS" "$out/peers.csv"; fi
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$out/meta.txt"
"$python" "$here/report.py" --memory "$out/memory.csv" ${paired_csv:+--paired "$paired_csv"} \
  "$out/meta.txt" "$out/vasko.csv" "$out/peers.csv" "$out/report.md" $distance_csv
echo "report: $out/report.md"
