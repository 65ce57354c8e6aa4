#!/usr/bin/env bash
# Runs tools/valgrind-calls.R, which calls every routine, under valgrind's
# memcheck and fails on any error or leak whose stack passes through the
# package's library. R's own allocations (R keeps memory until exit) are
# reported but do not fail the run.
# Run from anywhere: bash tools/valgrind.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Unoptimised, with debug information, so that stacks name our sources.
cat >"$work/Makevars" <<'MAKEVARS'
CXX17FLAGS = -g -O0
CXXFLAGS = -g -O0
MAKEVARS
mkdir "$work/pkg" "$work/lib"
tar -C "$root" --exclude=.git --exclude='*.o' --exclude='*.so' -cf - . | tar -C "$work/pkg" -xf -
R_MAKEVARS_USER="$work/Makevars" MAKEFLAGS="-j$(nproc)" \
  R CMD INSTALL --no-test-load --library="$work/lib" "$work/pkg" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  exit 1
}

log="$work/valgrind.log"
set +e
R_LIBS="$work/lib" R --vanilla --quiet \
  -d "valgrind --error-exitcode=1 --leak-check=full --track-origins=yes --num-callers=40 --log-file=$log" \
  -f "$root/tools/valgrind-calls.R"
status=$?
set -e

grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost" "$log" || true
# A report is a block of lines from "==pid== <headline>" to the blank line
# that ends it; keep those whose stack mentions vasko.
ours=$(awk '
  /^==[0-9]+== $/ { if (block ~ /vasko/) print block; block = ""; next }
  { block = block "\n" $0 }
  END { if (block ~ /vasko/) print block }
' "$log")
if [ -n "$ours" ]; then
  echo "valgrind reports from vasko's code:"
  echo "$ours"
  exit 1
fi
echo "valgrind: no error or leak from vasko's code (R exit status $status)"
