#!/usr/bin/env bash
# Message library figures: a filter's Refresh filling a list view (the library's own time, under
# Wine in the NT prefix) and zlmsgtool dump over every file, at 1,000 and 10,000 message files.
# Usage: scripts/bench-messages.sh   (builds what it needs in build/native and build/win64)
set -euo pipefail
cd "$(dirname "$0")/.."
for b in native win64; do
  [ -f build/$b/build.ninja ] && continue
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ $b = win64 ] && args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
                          -DSUITE_HOST_TOOLS="$PWD/build/native/bin")
  cmake -S . -B build/$b -G Ninja -DSUITE_WINE_ROOT="$PWD/build/wine" "${args[@]}" >/dev/null
done
cmake --build build/native --target zlmsgtool -j2 >/dev/null
cmake --build build/win64 --target zlmsg zlresen zlmsg_bench -j2 >/dev/null
source scripts/wine-env.sh
trap wine_env_stop EXIT
wine_env_start >/dev/null
export WINEPREFIX=$WINE_ROOT/nt
bin=$PWD/build/win64/bin
work=$PWD/build/bench-messages
rm -rf "$work" && mkdir -p "$work"
$WINE regsvr32 /s "Z:$bin/zlmsg.dll"
declare -A refresh dump
for n in 1000 10000; do
  $WINE "$bin/zlmsg_bench.exe" make "Z:$work/m$n" $n
  refresh[$n]=$($WINE "$bin/zlmsg_bench.exe" refresh "Z:$work/m$n" | tr -d '\r' | awk '{print $4}')
  start=$(date +%s%N)
  for f in "$work/m$n"/*; do build/native/bin/zlmsgtool dump "$f" >/dev/null; done
  dump[$n]=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN {printf "%.1f", (b - a) / 1e6}')
  printf '%6d files: Refresh %9.1f ms   zlmsgtool dump of every file %9.1f ms\n' \
    $n "${refresh[$n]}" "${dump[$n]}"
done
$WINE regsvr32 /s /u "Z:$bin/zlmsg.dll"
awk -v r1="${refresh[1000]}" -v r2="${refresh[10000]}" -v d1="${dump[1000]}" -v d2="${dump[10000]}" \
  'BEGIN {printf "growth 1,000 -> 10,000 files: Refresh x%.1f, dump x%.1f (linear: x10)\n", r2 / r1, d2 / d1}'
