#!/usr/bin/env bash
# The main job: installs what is needed, builds the console scanner and the sample definitions,
# and scans the sample tree with them. Exit status is the scanner's: 0 nothing found, 1 something
# found (the sample tree holds made-up test trojans, so 1 is the expected result), 2 errors.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 2
bash scripts/build.sh native || exit 2
bin=build/native/bin
echo "== definitions"
"$bin/tarnexdb" verify "$bin/tarnex.cdb" || exit 2
echo "== scanning samples/tree"
"$bin/tarnexscan" --db "$bin/tarnex.cdb" --log build/native/main-session.log samples/tree
status=$?
echo "main: tarnexscan exited $status (1 = trojans found)"
exit $status
