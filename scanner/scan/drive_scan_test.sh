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
. "$(dirname "$0")/../../harness/prefix_copy.sh"
prefix_copy "$work"
mkdir -p "$work/t" "$work/u"
prefix_drive t: "$work/t"
prefix_drive u: "$work/u"
prefix_start
"$winerun" "$@"
