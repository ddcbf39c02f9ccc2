#!/bin/sh
# Runs a Windows test program with the drive letters T: and U: pointing at two empty folders.
#
#   drive_scan_test.sh WORKDIR PROGRAM [ARGS...]      (WINEPREFIX names the prefix to start from)
#
# The letters live in a throwaway copy of the prefix under WORKDIR, run by a server of its own,
# so no other test sees the extra drives; the copy is removed at the end.
set -eu
work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix

rm -rf "$work"
mkdir -p "$work/t" "$work/u"
cp -a "$WINEPREFIX" "$prefix"
ln -sfn "$work/t" "$prefix/dosdevices/t:"
ln -sfn "$work/u" "$prefix/dosdevices/u:"

WINEPREFIX=$prefix
export WINEPREFIX
# One server serves 32-bit and 64-bit prefixes alike.
server=$("$here/../../harness/wineloader" server)
trap '"$server" -k 2>/dev/null || true; "$server" -w 2>/dev/null || true; rm -rf "$prefix"' EXIT
"$server" -p
"$here/../../harness/winerun" wineboot </dev/null >/dev/null 2>&1 || true
"$here/../../harness/winerun" "$@"
