#!/usr/bin/env bash
# Message library figures, under Wine in the NT prefix, at 1,000 and 10,000 message files:
# - a What's New filter's Refresh filling a real list view in a shown window, hosted as the viewer
#   does (redraw off, item count set first); the time inside the list view's window procedure
#   (the host's control) is printed apart from the rest (the library's own time), with the
#   process's CPU time (user + system; the wineserver's own CPU is not in it);
# - the same Refresh into a list view left to repaint on every insert, at 1,000 files only;
# - zlmsgtool dump over every file (native, one process per file);
# - the floor under the library: the same folder enumerated and every file read without it, the
#   way the library reads them (by folder handle and name) and the plain way (CreateFileA by path,
#   GetFileSize, ReadFile, CloseHandle), at 10,000 files.
# Beside each Wine figure: the wineserver's CPU time over the run (it serves every file open).
# Every file open is a few round trips between the program and the wineserver, and on a virtual
# machine whose processors halt when idle each round trip waits for a halted processor to be woken
# by the host: there the same reads take several times longer than on one that keeps polling.
# Wine figures are printed both ways: "halting" as the machine is, and "polling" with the
# processors kept from halting while the program runs (/dev/cpu_dma_latency held at 0, root
# only; skipped where it cannot be opened).
# The machine is shared: wall-clock figures come with the load average.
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
cmake --build build/win64 --target zlmsg zlresen zlmsg_bench zlmsg_floor -j2 >/dev/null
source scripts/wine-env.sh
trap wine_env_stop EXIT
wine_env_start >/dev/null
export WINEPREFIX=$WINE_ROOT/nt
bin=$PWD/build/win64/bin
work=$PWD/build/bench-messages
rm -rf "$work" && mkdir -p "$work"
$WINE regsvr32 /s "Z:$bin/zlmsg.dll"
load() { cut -d' ' -f1-3 /proc/loadavg; }
# CPU milliseconds of this prefix's wineserver so far (clock ticks of 10 ms).
server=
for p in $(pgrep -u "$(id -u)" wineserver); do
  if grep -qxz "WINEPREFIX=$WINEPREFIX" "/proc/$p/environ" 2>/dev/null; then server=$p; break; fi
done
server_ms() { if [ -n "$server" ]; then awk '{print ($14 + $15) * 10}' "/proc/$server/stat"; else echo 0; fi; }
# The prefix's own services keep its wineserver busy for some seconds after it starts, and every
# file open waits behind them: nothing is timed until the server has been idle for two seconds.
for _ in $(seq 30); do
  before=$(server_ms)
  sleep 2
  [ "$(server_ms)" = "$before" ] && break
done
# polling CMD...: runs CMD with the processors kept polling when idle (the request lasts while the
# device stays open); fails when the device cannot be opened.
polling() {
  python3 - "$@" <<'PY'
import os, struct, subprocess, sys
fd = os.open("/dev/cpu_dma_latency", os.O_WRONLY)
os.write(fd, struct.pack("i", 0))
sys.exit(subprocess.run(sys.argv[1:]).returncode)
PY
}
modes=(halting)
polling true 2>/dev/null && modes+=(polling)
run_mode() { local m=$1; shift; if [ "$m" = polling ]; then polling "$@"; else "$@"; fi; }
field() { tr -d '\r' | awk -v k="$1" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}'; }
declare -A lib dump
for n in 1000 10000; do
  $WINE "$bin/zlmsg_bench.exe" make "Z:$work/m$n" $n
  for m in "${modes[@]}"; do
    s0=$(server_ms)
    out=$(run_mode $m $WINE "$bin/zlmsg_bench.exe" refresh "Z:$work/m$n" quiet)
    s1=$(server_ms)
    lib[$n,$m]=$(field library_ms <<<"$out")
    printf '%6d files, %s: Refresh %9.1f ms = library %8.1f ms + list view %8.1f ms; process CPU %8.1f ms, wineserver CPU %6d ms (load %s)\n' \
      $n $m "$(field refresh_ms <<<"$out")" "${lib[$n,$m]}" "$(field listview_ms <<<"$out")" \
      "$(field cpu_ms <<<"$out")" $((s1 - s0)) "$(load)"
  done
  if [ $n = 1000 ]; then
    out=$($WINE "$bin/zlmsg_bench.exe" refresh "Z:$work/m$n")
    printf '%6d files, list view repainting on every insert: Refresh %9.1f ms = library %8.1f ms + list view %8.1f ms (load %s)\n' \
      $n "$(field refresh_ms <<<"$out")" "$(field library_ms <<<"$out")" "$(field listview_ms <<<"$out")" "$(load)"
  fi
  if [ $n = 10000 ]; then
    for m in "${modes[@]}"; do
      for v in ntrel lib; do
        s0=$(server_ms)
        out=$(run_mode $m $WINE "$bin/zlmsg_floor.exe" $v "Z:$work/m$n")
        s1=$(server_ms)
        printf '%6d files, %s, read without the library (%s): %9.1f ms; process CPU %8.1f ms, wineserver CPU %6d ms (load %s)\n' \
          $n $m "$([ $v = ntrel ] && echo 'by folder handle and name' || echo 'CreateFileA by path')" \
          "$(field wall_ms <<<"$out")" "$(field cpu_ms <<<"$out")" $((s1 - s0)) "$(load)"
      done
    done
  fi
  start=$(date +%s%N)
  for f in "$work/m$n"/*; do build/native/bin/zlmsgtool dump "$f" >/dev/null; done
  dump[$n]=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN {printf "%.1f", (b - a) / 1e6}')
  printf '%6d files: zlmsgtool dump of every file %9.1f ms (load %s)\n' $n "${dump[$n]}" "$(load)"
done
for m in "${modes[@]}"; do
  awk -v m=$m -v r1="${lib[1000,$m]}" -v r2="${lib[10000,$m]}" \
    'BEGIN {printf "growth 1,000 -> 10,000 files, %s: Refresh library time x%.1f (linear: x10)\n", m, r2 / r1}'
done
awk -v d1="${dump[1000]}" -v d2="${dump[10000]}" \
  'BEGIN {printf "growth 1,000 -> 10,000 files: dump x%.1f (linear: x10)\n", d2 / d1}'

$WINE regsvr32 /s /u "Z:$bin/zlmsg.dll"
