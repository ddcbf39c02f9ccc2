#!/bin/sh
# Runs a Windows test program where T: is a removable drive and U: a network drive, each an empty
# folder of its own.
#
#   scan_drives.sh WORKDIR PROGRAM [ARGS...]      (WINEPREFIX names the prefix to start from)
#
# The letters and their types live in a throwaway copy of the prefix under WORKDIR, run by a
# server of its own, so no other test sees them and what a clean changes in the registry goes
# with the copy; the copy is removed at the end.
set -eu
work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
harness=$here/../../../harness
prefix=$work/prefix

rm -rf "$work"
mkdir -p "$work/t" "$work/u"
cp -a "$WINEPREFIX" "$prefix"
ln -sfn "$work/t" "$prefix/dosdevices/t:"
ln -sfn "$work/u" "$prefix/dosdevices/u:"

WINEPREFIX=$prefix
export WINEPREFIX
server=$("$harness/wineloader" server)
trap '"$server" -k 2>/dev/null || true; "$server" -w 2>/dev/null || true; rm -rf "$work"' EXIT
"$server" -p
"$harness/winerun" wineboot </dev/null >/dev/null 2>&1 || true
"$harness/winerun" reg add 'HKLM\Software\Wine\Drives' /v t: /d floppy /f >/dev/null 2>&1
"$harness/winerun" reg add 'HKLM\Software\Wine\Drives' /v u: /d network /f >/dev/null 2>&1
# The drive types are read when the server starts.
"$server" -k 2>/dev/null || true
"$server" -w
"$server" -p
"$harness/winerun" wineboot </dev/null >/dev/null 2>&1 || true
"$harness/winerun" "$@"
