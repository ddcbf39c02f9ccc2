#!/usr/bin/env bash
# Runs every fuzzer of the build longer than the test command does, one after another (each on one
# core), each with a corpus of its own kept under build/fuzz-corpus/ and with the seed inputs,
# dictionary, input length limit, options and sanitizer settings its suite_fuzzer registration
# names (<build>/fuzz/NAME.args and NAME.env). The fuzzers are
# the build's tests labelled "fuzz" (every suite_fuzzer target), so a new one is run without a
# change here.
# At the end it prints, per fuzzer, the inputs run, the inputs per second (of wall time, and of the
# processor time the fuzzer had, which on a shared machine is the rate one free core would give),
# the rate its registration aims at (RATE, "-" for none), peak memory and the result (a crash
# leaves its input in build/fuzz-crashes/NAME/).
# Usage: scripts/fuzz-long.sh [SECONDS | --runs N] [BUILD_DIR] [--only REGEX]
# (default 300 s each, build/sanitize; the build must have been configured with SUITE_FUZZ=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
limit=(-max_total_time=300)
build=build/sanitize
only=
while (($#)); do
  case $1 in
    --runs) limit=(-runs="$2"); shift 2 ;;
    --only) only=$2; shift 2 ;;
    [0-9]*) limit=(-max_total_time="$1"); shift ;;
    *) build=$1; shift ;;
  esac
done
mapfile -t fuzzers < <(ctest --test-dir "$build" -L '^fuzz$' -N | sed -n 's/^ *Test *#[0-9]*: fuzz\.//p' |
                       grep -E "${only:-.}" || true)
if ((${#fuzzers[@]} == 0)); then
  echo "fuzz-long: no fuzzers in $build (configure it with -DSUITE_FUZZ=ON)" >&2
  exit 2
fi
cmake --build "$build" --target "${fuzzers[@]}" -j2
status=0
summary=()
for f in "${fuzzers[@]}"; do
  corpus=build/fuzz-corpus/$f
  crashes=build/fuzz-crashes/$f
  log=build/fuzz-corpus/$f.log
  mkdir -p "$corpus" "$crashes"
  extra=()
  [ -f "$build/fuzz/$f.args" ] && mapfile -t extra < <(grep -v '^$' "$build/fuzz/$f.args")
  settings=()
  [ -f "$build/fuzz/$f.env" ] && mapfile -t settings < <(grep -v '^$' "$build/fuzz/$f.env")
  echo "== $f (${limit[*]}${settings[*]:+; ${settings[*]}})"
  result=ok
  TIMEFORMAT='%U %S'
  { time { rc=0
           env "${settings[@]}" "$build/bin/$f" "$corpus" "${limit[@]}" -print_final_stats=1 \
             -artifact_prefix="$crashes/" "${extra[@]}" > "$log" 2>&1 || rc=$?
           echo $rc > "$log.rc"; }; } 2> "$log.cpu"
  grep -E '^#[0-9]+.*(DONE|pulse)|ERROR|SUMMARY|Test unit written' "$log" || true
  if (($(cat "$log.rc") != 0)); then
    result="FAILED (see $log and $crashes/)"
    status=1
    # The run's settings trim the sanitizer's reports; without them the report is complete.
    echo "full report: $build/bin/$f $crashes/<the input named above>"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  cpu_rate=$(awk -v n="${runs:-0}" '{ t = $1 + $2; print (t > 0 ? int(n / t) : "?") }' "$log.cpu")
  aim=-
  [ -f "$build/fuzz/$f.rate" ] && aim=$(cat "$build/fuzz/$f.rate")
  summary+=("$(printf '%-28s %12s %10s %10s %8s %8s  %s' "$f" "${runs:-?}" "${rate:-?}" "$cpu_rate" \
               "$aim" "${rss:-?}" "$result")")
done
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-28s %12s %10s %10s %8s %8s  %s\n' fuzzer inputs inputs/s "per CPU s" aim "RSS MB" result
printf '%s\n' "${summary[@]}"
exit $status
