#!/usr/bin/env bash
# Builds vasko with AddressSanitizer and UndefinedBehaviorSanitizer into a
# private library and runs the whole test suite with the sanitizer runtimes
# preloaded into R. Fails on any sanitizer report or test failure.
# Run from anywhere: bash tools/sanitize.sh [test-file-filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$root" && Rscript tools/setup.R check)
# The ASan and UBSan runtimes of the compiler R builds packages with.
cxx=$(R CMD config CXX17 | awk '{print $1}')
if [ ! -e "$("$cxx" -print-file-name=libasan.so)" ] || [ ! -e "$("$cxx" -print-file-name=libubsan.so)" ]; then
  if command -v apt-get >/dev/null && [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing the ASan and UBSan runtimes"
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends g++ libasan8 libubsan1; } >/dev/null
  fi
fi

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# R is not built with the sanitizers, so only the package is instrumented;
# the user Makevars file replaces R's optimisation flags for this build.
cat >"$work/Makevars" <<EOF
CXX17FLAGS = -g -O1 $sanitize
CXXFLAGS = -g -O1 $sanitize
LDFLAGS = $sanitize
EOF

# Build from a copy, so no instrumented object is left in the source tree.
mkdir "$work/pkg" "$work/lib" "$work/logs"
tar -C "$root" --exclude=.git --exclude='*.o' --exclude='*.so' -cf - . | tar -C "$work/pkg" -xf -
R_LIBS="$root/lib" R_MAKEVARS_USER="$work/Makevars" MAKEFLAGS="-j$(nproc)" \
  R CMD INSTALL --no-test-load --library="$work/lib" "$work/pkg" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  echo "sanitizer build failed"
  exit 1
}
grep -q -- "-fsanitize=address,undefined" "$work/install.log" || {
  echo "the sanitizer flags did not reach the compiler"
  exit 1
}

# The ASan runtime must come first in the process, before R's own libraries.
runtimes="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libubsan.so)"
for runtime in $runtimes; do
  [ -e "$runtime" ] || { echo "sanitizer runtime not found: $runtime"; exit 1; }
done

set +e
LD_PRELOAD="$runtimes" \
  ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:log_path=$work/logs/asan" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$work/logs/ubsan" \
  R_LIBS="$work/lib:$root/lib" VASKO_SOURCE_DIR="$root" NOT_CRAN=true VASKO_SANITIZER=1 \
  Rscript -e '
    filter <- commandArgs(TRUE)[1]
    if (is.na(filter) || !nzchar(filter)) filter <- NULL
    library(vasko)
    # The sanitized build, not some other installed copy.
    stopifnot(startsWith(normalizePath(find.package("vasko")), normalizePath(strsplit(Sys.getenv("R_LIBS"), ":")[[1]][1])))
    testthat::test_dir(file.path(Sys.getenv("VASKO_SOURCE_DIR"), "tests", "testthat"),
                       package = "vasko", load_package = "installed", filter = filter,
                       stop_on_failure = TRUE, reporter = "summary")
  ' "$filter" 2>&1 | tee "$work/test.log"
status=${PIPESTATUS[0]}
set -e

reports=$(find "$work/logs" -type f -size +0 | sort)
if [ -n "$reports" ]; then
  for report in $reports; do
    echo "== $report"
    cat "$report"
  done
fi
if [ -n "$reports" ] || grep -qE "runtime error:|ERROR: AddressSanitizer" "$work/test.log"; then
  echo "sanitizer report: FAILED"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "test run under the sanitizers failed (status $status)"
  exit 1
fi
echo "sanitizers: no report"
