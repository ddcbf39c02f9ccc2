#!/usr/bin/env bash
# Copies the README's screenshots from the GUI tests' last run (NT prefix) into docs/, each
# re-encoded small (scripts/png_small.py: a palette where the picture allows).
# Run after `ctest --test-dir build/win64 -L gui` (or the whole test command); fails, naming the
# picture, when a test did not leave it.
set -euo pipefail
cd "$(dirname "$0")/.."
from=${1:-build/win64/artifacts}
pictures=(
  tarnex_main_window.nt.png    # the main window
  tarnex_scan_after.nt.png     # the scan window with its results
  tarnex_trojan_list.nt.png    # the trojan browser
  zlmsgview.preview.nt.png     # the message viewer
  cdstart_normal.nt.png        # the CD launcher
)
mkdir -p docs
for p in "${pictures[@]}"; do
  [ -f "$from/$p" ] || { echo "update-screenshots: $from/$p is missing (run the GUI tests first)" >&2; exit 1; }
  python3 scripts/png_small.py "$from/$p" "docs/$(tr . _ <<<"${p%.nt.png}").png"
done
ls -l docs/*.png
