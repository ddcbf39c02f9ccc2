#!/usr/bin/env bash
# Store benchmarks (native build): opening and filling stores of 10^4..10^6 items, the key list
# alone, sorted insertion, and the item codec beside memcpy and zlib level 1. Prints figures
# only: wall-clock and CPU seconds, the growth per tenfold count, and the load average around the
# run (on a shared machine compare CPU times).
# With --misses it also counts, under callgrind (a 4 MB last-level cache; a few minutes), the
# instructions and last-level misses per add of an item, per add to the key list alone and per
# insert at a random position, at 10^5 and 10^6: figures a busy machine does not disturb.
# Usage: scripts/bench-store.sh [--misses] [BUILD_DIR]   (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
misses=0
if [ "${1:-}" = --misses ]; then
  misses=1
  shift
fi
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
if [ $misses = 1 ] && ! command -v valgrind >/dev/null; then
  echo "== no valgrind here: no instruction and miss counts" >&2
  exit 1
fi
if [ $misses = 1 ]; then
  echo "== instructions and last-level misses per operation (callgrind, 4 MB last level)"
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  # part of the bench, function measured (with all it calls), what one call is
  for row in "add|TQDB::AddItem*|item added" "keys|*BenchKeyAdd*|key list add" \
             "insert|*BenchListInsert*|insert at random"; do
    IFS='|' read -r part fn what <<<"$row"
    for n in 100000 1000000; do
      QDB_BENCH_ONCE=1 valgrind --tool=callgrind --cache-sim=yes --LL=4194304,16,64 \
        --toggle-collect="$fn" --callgrind-out-file="$out/cg" "$build/bin/bench_qdb_open" "$part" $n \
        >/dev/null 2>&1
      # summary: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw
      read -r -a s <<<"$(grep '^summary:' "$out/cg" | cut -d' ' -f2-)"
      awk -v what="$what" -v n=$n -v ir="${s[0]}" -v r="${s[7]}" -v w="${s[8]}" 'BEGIN {
        printf "  %-17s %8d  %6.0f instructions  %5.2f misses (%.2f read, %.2f write)\n",
               what, n, ir / n, (r + w) / n, r / n, w / n }'
    done
  done
fi
