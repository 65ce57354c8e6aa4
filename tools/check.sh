#!/usr/bin/env bash
# Installs what the tests, examples, vignettes and the check need and are
# missing (tools/setup.R), builds the package and runs R CMD check
# --as-cran --no-manual on the tarball. Fails on any ERROR or WARNING and
# ends with the test totals: "N passed, N failed".
# Run from the repository root: bash tools/check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

Rscript tools/setup.R check
# Tools that R CMD check calls when they are there, and reports on when
# they are not: tidy validates the HTML help, qpdf checks the size of PDFs
# (missing, a WARNING under --as-cran) and pandoc renders README.md and
# NEWS.md (missing, a NOTE).
missing_tools=""
for tool in tidy qpdf pandoc; do
  command -v "$tool" >/dev/null || missing_tools="$missing_tools $tool"
done
if [ -n "$missing_tools" ]; then
  if command -v apt-get >/dev/null && [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing$missing_tools"
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing_tools >/dev/null 2>&1 ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing_tools >/dev/null; } ||
      echo "setup: could not install$missing_tools"
  else
    echo "setup: missing$missing_tools (install them for a clean check)"
  fi
fi
# Packages that tools/setup.R installed into ./lib come first.
export R_LIBS="$root/lib${R_LIBS:+:$R_LIBS}"
# A suggested package that could not be installed leaves its tests skipped.
export _R_CHECK_FORCE_SUGGESTS_=false

# The check's remote look-ups need a network this machine may lack.
export _R_CHECK_CRAN_INCOMING_REMOTE_=false
export _R_CHECK_SYSTEM_CLOCK_=0
# Asks the repository whether a missing suggested package is orphaned.
export _R_CHECK_ORPHANED_=false
# Tests that are too slow for CRAN run here.
export NOT_CRAN=true
export MAKEFLAGS="-j$(nproc)"

(cd "$work" && R CMD build --no-manual "$root")
tarball=$(ls "$work"/vasko_*.tar.gz)
set +e
(cd "$work" && R CMD check --as-cran --no-manual "$tarball")
check_status=$?
set -e

log="$work/vasko.Rcheck/00check.log"
test_out=$(ls "$work"/vasko.Rcheck/tests/testthat.Rout* 2>/dev/null | head -n 1 || true)
if [ -n "$test_out" ]; then
  # testthat's summary line: [ FAIL f | WARN w | SKIP s | PASS p ]
  summary=$(grep -E '\[ FAIL [0-9]+ \| WARN [0-9]+ \| SKIP [0-9]+ \| PASS [0-9]+ \]' "$test_out" | tail -n 1 || true)
  if [ -n "$test_out" ] && [[ "$test_out" == *.fail ]]; then
    tail -n 60 "$test_out"
  fi
fi

status=0
if [ "$check_status" -ne 0 ] || grep -qE '^\* .*\.\.\. *(ERROR|WARNING)' "$log" || grep -qE '^Status: .*(ERROR|WARNING)' "$log"; then
  echo "R CMD check reported an ERROR or WARNING:"
  grep -E -A 12 '\.\.\. *(ERROR|WARNING)' "$log" || true
  status=1
fi
grep -E '^Status:' "$log" || true

if [ -n "${summary:-}" ]; then
  failed=$(sed -E 's/.*FAIL ([0-9]+).*/\1/' <<<"$summary")
  passed=$(sed -E 's/.*PASS ([0-9]+).*/\1/' <<<"$summary")
  skipped=$(sed -E 's/.*SKIP ([0-9]+).*/\1/' <<<"$summary")
  [ "$failed" -eq 0 ] || status=1
  echo "$passed passed, $failed failed, $skipped skipped"
else
  echo "no testthat summary found"
  echo "0 passed, 1 failed"
  status=1
fi
exit $status
