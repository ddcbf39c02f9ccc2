#!/usr/bin/env bash
# The fingerprint's digest alone (MB/s per core: one lane, SSE2, AVX2, AVX-512, on 10 KB heads;
# digest_bench), then the scan speed of tarnexscan with one and two jobs beside the MD5-bound
# baseline (fpscan) with one and two threads, and clamscan with a hash-only database of the same 500
# signatures, on the generated bench tree, warm cache. Prints files/s (wall clock, best of
# BENCH_RUNS runs; the least CPU time beside it), the ratios, the CPU time two jobs spend beside one
# (what handing files to the workers costs, which a busy machine does not blur as it does the wall
# clock), whether one and two jobs printed the same bytes, and peak RSS of tarnexscan beyond what
# loading the definitions alone takes. The machine's load average is printed with the figures: on a
# shared machine, wall-clock rates move with it.
#   BENCH_DIR   work folder (default build/bench-scan): tree, definitions, builds
#   BENCH_RUNS  timed runs per scanner (default 5)
#   BENCH_CLAM_RUNS  timed runs of clamscan (default 1; 0 leaves it out)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${BENCH_DIR:-$root/build/bench-scan}
runs=${BENCH_RUNS:-5}
# The benchmark tools live in the shared folder beside the project's root (BENCH_SRC overrides).
bench_src=${BENCH_SRC:-$root/../shared/bench}
if [ ! -f "$bench_src/fpscan.cpp" ] || [ ! -f "$bench_src/gen_tree.py" ]; then
  echo "bench-scan: no benchmark tools in $bench_src (set BENCH_SRC to the folder holding fpscan.cpp and gen_tree.py)" >&2
  exit 2
fi
build=$work/build
data=$work/data
exts=com,exe,dll,sys,vxd,ocx,reg,ini,bin,drv,scr,cpl,bat,vbs,shs,htm,html  # the scan's list
mkdir -p "$work"

echo "== building tarnexscan, tarnexdb (release) and the baseline"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_WINE_ROOT="$root/build/wine" \
  >/dev/null
cmake --build "$build" --target tarnexscan tarnexdb digest_bench >/dev/null
g++ -O3 -std=c++17 -Wall -Wextra -pthread -o "$work/fpscan" "$bench_src/fpscan.cpp" -lcrypto

if [ ! -f "$data/sigs_prefix.txt" ]; then
  echo "== generating the tree (about a minute)"
  python3 "$bench_src/gen_tree.py" "$data"
fi

echo "== definitions: the 500 signatures as trojans"
python3 - "$data/sigs_prefix.txt" >"$work/bench.tdf" <<'PY'
import sys
print("[header]\nversion = bench\ncreated = 2024-06-11\nmodified = 2024-06-11")
for line in open(sys.argv[1]):
    fp, name = line.strip().split(":", 1)
    print("\n[trojan]\nname = %s\ncreated = 2024-06-11\nmodified = 2024-06-11\n"
          "description = -\nfingerprint = %s\ncleaner = 1,-" % (name, fp.upper()))
PY
"$build/bin/tarnexdb" build "$work/bench.tdf" -o "$work/bench.cdb" >/dev/null
mkdir -p "$work/empty"

# measure NAME EXPECT_FINDS CMD...: best wall time of $runs runs after one warm-up run.
# Sets best_wall, best_cpu (the least user+sys of the runs: on a shared machine CPU time only
# grows with the load), peak_kb (largest RSS seen), finds; prints them with the load average.
measure() {
  local name=$1 expect=$2
  shift 2
  best_wall=; best_cpu=; peak_kb=0
  for i in $(seq 0 "$runs"); do
    # Wall clock to the microsecond (time's own %e has 10 ms steps: a step is 5% of a 0.2 s scan).
    local t0=$EPOCHREALTIME
    /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || true
    local t1=$EPOCHREALTIME
    wall=$(awk "BEGIN {printf \"%.4f\", $t1 - $t0}")
    read -r user sys kb < <(tail -n 1 "$work/time.txt")
    finds=$( (grep -c "$expect" "$work/out.txt" "$work/err.txt" || true) | awk -F: '{s += $2} END {print s}')
    [ "$i" = 0 ] && continue  # warm-up
    (( kb > peak_kb )) && peak_kb=$kb
    if [ -z "$best_wall" ] || awk "BEGIN {exit !($wall < $best_wall)}"; then best_wall=$wall; fi
    cpu=$(awk "BEGIN {print $user + $sys}")
    if [ -z "$best_cpu" ] || awk "BEGIN {exit !($cpu < $best_cpu)}"; then best_cpu=$cpu; fi
  done
  cp "$work/out.txt" "$work/out-$name.txt"
  printf '   %-14s finds %-3s wall %7.3f s  cpu %6.2f s  (load %s)\n' "$name" "$finds" "$best_wall" \
    "$best_cpu" "$(cut -d' ' -f1 /proc/loadavg)"
}

echo "== the digest alone, per core (load $(cut -d' ' -f1 /proc/loadavg))"
"$build/bin/digest_bench" | sed 's/^/   /'

files=$("$work/fpscan" --mode walk --ext "$exts" "$data/tree" 2>&1 | sed -n 's/^files=\([0-9]*\).*/\1/p')
echo "== $files files with the scan's extensions, $runs timed runs each (best), warm cache"

echo "== load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

measure fpscan-1 "Synthetic" "$work/fpscan" --threads 1 --print --ext "$exts" --sigs "$data/sigs_prefix.txt" "$data/tree"
fp_wall=$best_wall fp_cpu=$best_cpu fp_finds=$finds
measure fpscan-2 "Synthetic" "$work/fpscan" --threads 2 --print --ext "$exts" --sigs "$data/sigs_prefix.txt" "$data/tree"
fp2_wall=$best_wall fp2_cpu=$best_cpu
measure tarnexscan-1 "FOUND" "$build/bin/tarnexscan" -q --jobs 1 --db "$work/bench.cdb" "$data/tree"
tx_wall=$best_wall tx_cpu=$best_cpu tx_finds=$finds tx_kb=$peak_kb
measure tarnexscan-2 "FOUND" "$build/bin/tarnexscan" -q --jobs 2 --db "$work/bench.cdb" "$data/tree"
tx2_wall=$best_wall tx2_cpu=$best_cpu tx2_kb=$peak_kb
same="differ"
cmp -s "$work/out-tarnexscan-1.txt" "$work/out-tarnexscan-2.txt" && same="identical"
measure defs-only "FOUND" "$build/bin/tarnexscan" -q --jobs 1 --db "$work/bench.cdb" "$work/empty"
base_kb=$peak_kb

include=$(python3 -c "
import sys
alts = ['.'.join([''] + [''.join('[%s%s]' % (c.lower(), c.upper()) for c in e)]) for e in sys.argv[1].split(',')]
print(r'\.(' + '|'.join(a.lstrip('.') for a in alts) + ')\$')" "$exts")
runs_saved=$runs
runs=${BENCH_CLAM_RUNS:-1}
cl_wall=0 cl_cpu=0 cl_finds=0
if [ "$runs" -gt 0 ]; then
  measure clamscan "FOUND" clamscan --no-summary -r -d "$data/clam.hdb" --include="$include" "$data/tree"
  cl_wall=$best_wall cl_cpu=$best_cpu cl_finds=$finds
fi
runs=$runs_saved

echo
echo "== load average after: $(cut -d' ' -f1-3 /proc/loadavg) (the machine is shared: figures move with the load)"
awk -v n="$files" -v fw="$fp_wall" -v fc="$fp_cpu" -v f2w="$fp2_wall" -v f2c="$fp2_cpu" \
    -v tw="$tx_wall" -v tc="$tx_cpu" -v t2w="$tx2_wall" -v t2c="$tx2_cpu" \
    -v cw="$cl_wall" -v cc="$cl_cpu" -v tk="$tx_kb" -v t2k="$tx2_kb" -v bk="$base_kb" \
    -v ff="$fp_finds" -v tf="$tx_finds" -v cf="$cl_finds" -v same="$same" 'BEGIN {
  printf "%-16s %11s %11s %13s %13s %11s\n", "", "fpscan-1", "fpscan-2", "tarnexscan-1", "tarnexscan-2", "clamscan"
  printf "%-16s %11d %11d %13d %13d %11d\n", "finds", ff, ff, tf, tf, cf
  printf "%-16s %11.0f %11.0f %13.0f %13.0f %11.0f\n", "files/s (wall)", n / fw, n / f2w, n / tw, n / t2w, (cw > 0 ? n / cw : 0)
  printf "%-16s %11.0f %11.0f %13.0f %13.0f %11.0f\n", "files/s (cpu)", n / fc, n / f2c, n / tc, n / t2c, (cc > 0 ? n / cc : 0)
  printf "\n"
  printf "one job  / fpscan one thread   wall %.2fx  cpu %.2fx   (target >= 1.8x)\n", fw / tw, fc / tc
  printf "two jobs / one job             wall %.2fx             (target >= 1.8x on two cores)\n", tw / t2w
  printf "two jobs / one job             cpu  %.2fx             (the hand-off'"'"'s cost; 1.00x: none)\n", t2c / tc
  printf "two jobs / fpscan two threads  wall %.2fx\n", f2w / t2w
  printf "fpscan two threads / one       wall %.2fx\n", fw / f2w
  if (cw > 0) printf "one job  / clamscan            wall %.1fx  cpu %.1fx   (target >= 40x)\n", cw / tw, cc / tc
  printf "output of one and two jobs: %s\n", same
  printf "tarnexscan peak RSS: one job %.1f MB, two jobs %.1f MB (+%.1f MB; target <= 2 MB);\n", tk / 1024, t2k / 1024, (t2k - tk) / 1024
  printf "  definitions alone %.1f MB; beyond them one job %.1f MB, two jobs %.1f MB (target <= 2 MB)\n", bk / 1024, (tk - bk) / 1024, (t2k - bk) / 1024
}'
