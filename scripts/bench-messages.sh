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
# Then single large messages, each figure against its input size (a linear cost grows 4x per 4x):
# - SaveAsText of a body of 256 KB, 1 MB and 4 MB of letters without a blank (every line a hard
#   cut: the wrap's worst case);
# - Open of a message of 10,000, 50,000 and 100,000 content items;
# each the best of three runs;
# natively as zlmsgtool show (read, load and the text as saved), and under Wine through COM (Open
# and SaveAsText timed apart).
# The machine is shared: wall-clock figures come with the load average.
# Usage: scripts/bench-messages.sh [sizes]   (builds what it needs in build/native and build/win64;
#        "sizes": the large messages only)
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
# Large messages, written straight in the binary form: a header, a body item and empty items.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def name(s): return struct.pack('<I', len(s)) + s
def value(n, data): return name(n) + struct.pack('<II', 1, len(data)) + data
def key(values, subkeys):
    return (struct.pack('<I', len(values)) + b''.join(values) + struct.pack('<I', len(subkeys)) +
            b''.join(name(n) + k for n, k in subkeys))
def message(path, body, items):
    header = key([value(b'MSGID', b'1\0'), value(b'SUBJECT', b'A large message\0')], [])
    content = [(b'1', key([value(b'CONTNAME', b'body\0'), value(b'CONTUSAGE', b'MESSAGE BODY\0'),
                           value(b'TEXT', body + b'\0')], []))]
    content += [(str(i).encode(), key([value(b'CONTNAME', b'\0')], [])) for i in range(2, items + 1)]
    tree = key([], [(b'MSGHEADER', header), (b'CONTLIST', key([], [(b'CONTENT', key([], content))]))])
    with open(path, 'wb') as f:
        f.write(struct.pack('<I', 0x031DB358) + tree)
for label, size in (('256k', 256 * 1024), ('1m', 1024 * 1024), ('4m', 4000000)):
    message(f'{work}/body{label}.ZLTIP', b'x' * size, 1)
for n in (10000, 50000, 100000):
    message(f'{work}/items{n}.ZLTIP', b'Body.', n)
PY
# "WALL CPU" milliseconds of a command (CPU: user + system), its output dropped.
ms_of() { local TIMEFORMAT='%3R %3U %3S' t; t=$({ time "$@" >/dev/null 2>&1; } 2>&1); awk '{printf "%.1f %.1f", $1 * 1000, ($2 + $3) * 1000}' <<<"$t"; }
declare -A big
least() { awk -v a="$1" -v b="$2" 'BEGIN {print (a == "" || b + 0 < a + 0) ? b : a}'; }
for c in body256k:256KB body1m:1MB body4m:4MB items10000:10,000 items50000:50,000 items100000:100,000; do
  f=$work/${c%%:*}.ZLTIP
  # Best of three runs each: the small cases take a few milliseconds, near the noise of one run.
  native= native_cpu= open= open_cpu= save= save_cpu=
  for _ in 1 2 3; do
    read -r w c_ <<<"$(ms_of build/native/bin/zlmsgtool show "$f")"
    out=$($WINE "$bin/zlmsg_bench.exe" message "Z:$f" "Z:$work/saved.txt")
    native=$(least "$native" "$w") native_cpu=$(least "$native_cpu" "$c_")
    open=$(least "$open" "$(field open_ms <<<"$out")") open_cpu=$(least "$open_cpu" "$(field open_cpu_ms <<<"$out")")
    save=$(least "$save" "$(field save_ms <<<"$out")") save_cpu=$(least "$save_cpu" "$(field save_cpu_ms <<<"$out")")
  done
  big[$c,native]=$native big[$c,open]=$open big[$c,save]=$save
  what=$([[ $c == body* ]] && echo "body of ${c#*:}" || echo "${c#*:} content items")
  printf '%-22s (%7d bytes): native zlmsgtool show %7.1f ms (CPU %7.1f); Wine Open %7.1f ms (CPU %7.1f), SaveAsText %7.1f ms (CPU %7.1f) (load %s)\n' \
    "$what" "$(stat -c %s "$f")" "$native" "$native_cpu" "$open" "$open_cpu" "$save" "$save_cpu" "$(load)"
done
growth() { awk -v a="$1" -v b="$2" 'BEGIN {printf "x%.1f", (a > 0 ? b / a : 0)}'; }
printf 'growth per 4x body, SaveAsText under Wine: %s, %s; native show: %s, %s (linear: x4)\n' \
  "$(growth "${big[body256k:256KB,save]}" "${big[body1m:1MB,save]}")" "$(growth "${big[body1m:1MB,save]}" "${big[body4m:4MB,save]}")" \
  "$(growth "${big[body256k:256KB,native]}" "${big[body1m:1MB,native]}")" "$(growth "${big[body1m:1MB,native]}" "${big[body4m:4MB,native]}")"
printf 'growth 10,000 -> 50,000 -> 100,000 items, Open under Wine: %s, %s; native show: %s, %s (linear: x5, x2)\n' \
  "$(growth "${big[items10000:10,000,open]}" "${big[items50000:50,000,open]}")" "$(growth "${big[items50000:50,000,open]}" "${big[items100000:100,000,open]}")" \
  "$(growth "${big[items10000:10,000,native]}" "${big[items50000:50,000,native]}")" "$(growth "${big[items50000:50,000,native]}" "${big[items100000:100,000,native]}")"
if [ "${1:-}" = sizes ]; then
  $WINE regsvr32 /s /u "Z:$bin/zlmsg.dll"
  exit 0
fi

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
