#!/usr/bin/env bash
# Store benchmarks (native build): opening and filling stores of 10^4..10^6 items, sorted
# insertion, and the item codec beside memcpy and zlib level 1. Prints figures only: wall-clock
# and CPU seconds, the growth per tenfold count, and the load average around the run (on a shared
# machine compare CPU times).
# Usage: scripts/bench-store.sh [BUILD_DIR]   (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_WINE_ROOT="$PWD/build/wine" >/dev/null
fi
cmake --build "$build" --target bench_qdb_open bench_lzrw1 -j2
echo "== store scaling (load average before: $(cut -d' ' -f1-3 /proc/loadavg))"
"$build/bin/bench_qdb_open"
echo "   (load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
echo "== item codec"
"$build/bin/bench_lzrw1"
