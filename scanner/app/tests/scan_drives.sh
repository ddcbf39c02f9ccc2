#!/bin/sh
# Runs a Windows test program where T: is a removable drive and U: a network drive, each an empty
# folder of its own, and Z: (the whole file system) is a CD drive, so that C: is the one local
# fixed drive.
#
#   scan_drives.sh WORKDIR PROGRAM [ARGS...]      (WINEPREFIX names the prefix to start from)
#
# The letters and their types live in a throwaway copy of the prefix under WORKDIR, run by a
# server of its own, so no other test sees them and what a clean changes in the registry goes
# with the copy; the copy is removed at the end.
set -eu
work=$1
shift
. "$(dirname "$0")/../../../harness/prefix_copy.sh"
prefix_copy "$work"
mkdir -p "$work/t" "$work/u"
prefix_start
prefix_drive t: "$work/t" floppy
prefix_drive u: "$work/u" network
prefix_drive z: / cdrom
prefix_restart
"$winerun" "$@"
