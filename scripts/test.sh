#!/usr/bin/env bash
# Installs what is needed, builds the three builds and runs every test: native, sanitizer and
# bounded fuzzing, and the Windows tests under Wine in the Windows 98 and the NT prefix.
set -uo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash scripts/setup.sh || exit 2
bash scripts/build.sh native sanitize win32 win64 || exit 2
source scripts/wine-env.sh
trap wine_env_stop EXIT
wine_env_start
status=0
for b in native sanitize win32 win64; do
  echo "== testing $b"
  ctest --test-dir "build/$b" --output-on-failure -j"$(nproc)" || status=1
done
echo "test.sh: $(( $(date +%s) - start )) s, status $status"
exit $status
