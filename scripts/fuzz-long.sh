#!/usr/bin/env bash
# Runs the store's fuzzers longer than the test command does, each with a corpus of its own kept
# under build/fuzz-corpus/. Usage: scripts/fuzz-long.sh [SECONDS_PER_FUZZER] [BUILD_DIR]
# (default 300 s, build/sanitize; the build must have been configured with SUITE_FUZZ=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
build=${2:-build/sanitize}
fuzzers=(fuzz_qdb_open fuzz_qdb_decode fuzz_qdb_grep fuzz_zip_reader fuzz_arj_reader)
cmake --build "$build" --target "${fuzzers[@]}" -j2
status=0
for f in "${fuzzers[@]}"; do
  corpus=build/fuzz-corpus/$f
  mkdir -p "$corpus"
  echo "== $f for $seconds s"
  "$build/bin/$f" "$corpus" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 || status=1
done
exit $status
