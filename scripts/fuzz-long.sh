#!/usr/bin/env bash
# Runs every fuzzer of the build longer than the test command does, each with a corpus of its own
# kept under build/fuzz-corpus/. The fuzzers are the build's tests labelled "fuzz" (every
# suite_fuzzer target), so a new one is run without a change here.
# Usage: scripts/fuzz-long.sh [SECONDS_PER_FUZZER] [BUILD_DIR]
# (default 300 s, build/sanitize; the build must have been configured with SUITE_FUZZ=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
build=${2:-build/sanitize}
mapfile -t fuzzers < <(ctest --test-dir "$build" -L '^fuzz$' -N | sed -n 's/^ *Test *#[0-9]*: fuzz\.//p')
if ((${#fuzzers[@]} == 0)); then
  echo "fuzz-long: no fuzzers in $build (configure it with -DSUITE_FUZZ=ON)" >&2
  exit 2
fi
cmake --build "$build" --target "${fuzzers[@]}" -j2
status=0
for f in "${fuzzers[@]}"; do
  corpus=build/fuzz-corpus/$f
  mkdir -p "$corpus"
  echo "== $f for $seconds s"
  "$build/bin/$f" "$corpus" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 || status=1
done
exit $status
