#!/usr/bin/env bash
# Drive scan speed of tarnex.exe through its window beside tarnexscan.exe, both under Wine, over
# the generated bench tree mapped as network drive N: in a throwaway copy of the NT prefix.
# Prints both times and their ratio (no pass or fail). The window's time runs from the Scan press
# to "&Close" (memory scan and counting pass included); the console's is the whole process.
#   BENCH_DIR   work folder (default build/bench-gui): tree, program folder, prefix copy
# Uses build/win64 (targets built as needed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${BENCH_DIR:-$root/build/bench-gui}
bench_src=${BENCH_SRC:-$root/../shared/bench}
[ -f "$bench_src/gen_tree.py" ] || { echo "bench-gui-scan: no $bench_src/gen_tree.py" >&2; exit 2; }
mkdir -p "$work"
[ -f build/win64/build.ninja ] || bash scripts/build.sh win64 >/dev/null
cmake --build build/win64 --target tarnex scan_bench tarnexscan sample_definitions >/dev/null
if [ ! -f "$work/data/manifest.tsv" ]; then
  echo "== generating the bench tree"
  python3 "$bench_src/gen_tree.py" "$work/data" >/dev/null
fi
files=$(wc -l <"$work/data/manifest.tsv")
rm -rf "$work/prog" && mkdir -p "$work/prog"
cp build/win64/bin/tarnex.exe build/win64/bin/tarnex.cdb "$work/prog/"

source scripts/wine-env.sh
wine_env_start >/dev/null
prefix=$work/prefix
cleanup() {
  WINEPREFIX=$prefix $WINESERVER -k 2>/dev/null || true
  rm -rf "$prefix"
  wine_env_stop
}
trap cleanup EXIT
rm -rf "$prefix"
cp -a "$WINE_ROOT/nt" "$prefix"
ln -sfn "$work/data/tree" "$prefix/dosdevices/n:"
export WINEPREFIX=$prefix
$WINESERVER -p
harness/winerun wineboot </dev/null >/dev/null 2>&1 || true
harness/winerun reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null 2>&1
$WINESERVER -k 2>/dev/null || true
$WINESERVER -w
$WINESERVER -p
harness/winerun wineboot </dev/null >/dev/null 2>&1 || true

echo "== $files files on N: (network drive)"
# Warm the cache and the server.
harness/winerun build/win64/bin/tarnexscan.exe -q --db "Z:$work/prog/tarnex.cdb" 'N:\' >/dev/null 2>&1 || true
win=$(harness/winerun build/win64/bin/scan_bench.exe "Z:$work/prog" 2>/dev/null | tr -d '\r')
echo "$win"
start=$(date +%s.%N)
harness/winerun build/win64/bin/tarnexscan.exe -q --db "Z:$work/prog/tarnex.cdb" 'N:\' >/dev/null 2>&1 || true
end=$(date +%s.%N)
console=$(echo "$end - $start" | bc -l)
printf 'console scan (tarnexscan.exe N:\\): %.2f s\n' "$console"
winsecs=$(echo "$win" | sed -n 's/^window scan: \([0-9.]*\) s.*/\1/p')
[ -n "$winsecs" ] && printf 'ratio window / console: %.2f\n' "$(echo "$winsecs / $console" | bc -l)"
