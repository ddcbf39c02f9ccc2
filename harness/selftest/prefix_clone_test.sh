#!/bin/sh
# The throwaway copy a test makes of its prefix is the prefix as it was made, not the shared prefix
# that other tests are running in meanwhile: neither a file nor the registry as they left it goes
# with it. (A copy that caught another test's "installed" product made the disc test's launcher
# skip its question, and the test after it scan a folder that was never made.)
set -u
. "$(dirname "$0")/../prefix_copy.sh"
live=${WINEPREFIX:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/prefix-clone-test.XXXXXX")
marker=drive_c/prefix-clone-probe-$$
trap 'rm -rf "$work" "$live/$marker"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$live.pristine/.suite-ready" ] || fail "$live has no image as made ($live.pristine)"
: >"$live/$marker"
prefix_clone "$live" "$work/prefix" || fail "prefix_clone failed"
[ -f "$work/prefix/.suite-ready" ] || fail "the copy is not a whole prefix"
[ -e "$work/prefix/$marker" ] && fail "the copy holds a file made in the shared prefix"
for f in system.reg user.reg; do
  cmp -s "$live.pristine/$f" "$work/prefix/$f" || fail "the copy's $f is not the image's"
done
echo "ok: the copy of $live is its image as made"
