#!/usr/bin/env bash
# Installs what is needed, builds the four builds and runs every test: native, sanitizer and
# bounded fuzzing, and the Windows tests under Wine in the Windows 98 and the NT prefix, from the
# x86-64 test build and, where this kernel runs 32-bit code, from the shipped 32-bit build.
set -uo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash scripts/setup.sh || exit 2
# Every program the builds and tests run must come from a package the set-up installs.
bash scripts/setup.sh --check || exit 2
bash scripts/build.sh native sanitize win32 win64 || exit 2
source scripts/wine-env.sh
trap wine_env_stop EXIT
wine_env_start
status=0
summary=()
again=()
for b in native sanitize win32 win64; do
  echo "== testing $b"
  log=build/$b/ctest-summary.txt
  ctest --test-dir "build/$b" --output-on-failure -j"$(nproc)" | tee "$log"
  result=${PIPESTATUS[0]}
  summary+=("$b: $(grep -E '^[0-9]+% tests passed' "$log" | tail -1)")
  if [ "$result" -ne 0 ] && [[ $b == win* ]]; then
    # GUI tests under Wine depend on timing; a Windows test that failed runs once more, alone, and
    # the summary names it. One that fails twice fails the run.
    failed=$(sed -n 's/^\s*[0-9]* - \(.*\) (.*)$/\1/p' "$log" | tr '\n' ' ')
    echo "== $b: running again what failed: $failed"
    ctest --test-dir "build/$b" --output-on-failure --rerun-failed | tee "$log.again"
    result=${PIPESTATUS[0]}
    summary+=("$b, failed once and run again: $failed-> $(grep -E '^[0-9]+% tests passed' "$log.again" | tail -1)")
    # The ones that passed the second time are flaky: named on a line of their own below.
    still=" $(sed -n 's/^\s*[0-9]* - \(.*\) (.*)$/\1/p' "$log.again" | tr '\n' ' ') "
    for t in $failed; do
      [[ $still == *" $t "* ]] || again+=("$b: $t")
    done
  fi
  [ "$result" -eq 0 ] || status=1
done
echo "== summary"
printf '%s\n' "${summary[@]}"
# Which build carried the Windows tests, and how many ran in each.
for b in win32 win64; do
  n=$(ctest --test-dir "build/$b" -N -L 'win98|nt' 2>/dev/null | sed -n 's/^Total Tests: //p')
  echo "Windows tests run from the $b build: ${n:-0}"
done
suite_runs_32bit ||
  echo "32-bit Windows tests: not run (this kernel executes no 32-bit code); the x86-64 build of the same sources carried them"
if ((${#again[@]})); then
  echo "Tests that passed only when run again: ${again[*]}"
else
  echo "Tests that passed only when run again: none"
fi
echo "test.sh: $(( $(date +%s) - start )) s, status $status"
exit $status
