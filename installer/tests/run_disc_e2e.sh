#!/bin/sh
# The product disc end to end under Wine, in a throwaway copy of the prefix named by WINEPREFIX:
# a disc made from BINDIR (the x86-64 test build: this kernel runs no 32-bit code) is mapped as
# CD drive R:, the test driver installs from it through the launcher, runs the bad cases and
# removes the suite; the prefix's registry and drive C: are compared before the install and after
# each removal (the differences are printed; what is left apart from the listed noise fails).
# Usage: run_disc_e2e.sh DRIVER.exe BINDIR SAMPLES ARTIFACTS [x64|x86]   (the package's
# platform, x64 by default; FENDRAL_KEEP=1 keeps the work folder: logs, snapshots, the discs)
set -u
driver=$1
bin=$2
samples=$3
artifacts=$4
arch=${5:-x64}
here=$(cd "$(dirname "$0")" && pwd)
installer=$here/..
work=$(mktemp -d "${TMPDIR:-/tmp}/fendral-e2e.XXXXXX")
. "$here/../../harness/prefix_copy.sh"
source_prefix=${WINEPREFIX:?}
cleanup() {
  WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
  if [ -n "${FENDRAL_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT INT TERM
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# The discs: the one mapped as the CD drive, a copy in a folder whose name has blanks, and the
# package of a lower version.
disc=$work/disc
spaced="$work/Fendral Disc Copy"
sh "$installer/make_disc.sh" "$bin" "$disc" "$arch" 2>&1 | grep -v -e GLib -e '^$' || true
[ -f "$disc/FENDRAL.MSI" ] || { echo "no disc made"; exit 1; }
rm -f "$disc/FENDRAL.ISO"
cp -r "$disc" "$spaced"
sh "$installer/make_package.sh" "$bin" "$work/old/FENDRAL.MSI" "$arch" 3.0.3000 2>&1 |
  grep -v -e GLib -e '^$' || true
mkdir -p "$work/logs" "$artifacts"

prefix_clone "$source_prefix" "$work/prefix" || exit 1
export WINEPREFIX=$work/prefix
prefix_start
prefix_drive r: "$disc" cdrom
prefix_restart

# No menu entries of the host's desktop for the shortcuts the package makes (Wine would write
# them outside the prefix).
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
export FENDRAL_CD='R:\' FENDRAL_DISC="$(winpath "$disc")" FENDRAL_SPACED_DISC="$(winpath "$spaced")"
export FENDRAL_OLD_PACKAGE="$(winpath "$work/old/FENDRAL.MSI")" FENDRAL_WORK="$(winpath "$work")"
export FENDRAL_SAMPLES="$(winpath "$samples")" SUITE_ARTIFACTS="$(winpath "$artifacts")"

snapshot() { # name: the prefix's state with its registry saved
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w
  python3 "$here/prefix_snapshot.py" take "$WINEPREFIX" "$work/$1.state"
  prefix_start
}
phase() { # gtest filter
  "$winerun" "$driver" --gtest_color=no --gtest_filter="$1" || status=1
}
compare() { # before after title
  echo "== $3"
  python3 "$here/prefix_snapshot.py" diff "$work/$1.state" "$work/$2.state" \
    --ignore "$here/prefix_noise.txt" || status=1
}
status=0

snapshot before
phase 'Disc.InstallFromLauncher:Disc.SecondInstanceStops:Disc.RunTwice:Disc.SetupWithoutPackageSaysSo'
snapshot installed
phase 'Disc.RemoveThroughUninstallEntry'
snapshot removed
phase 'Disc.UpgradeOverRunningScanner:Disc.RemoveAfterFilesDeletedByHand'
snapshot final

echo "== made by the install (before -> installed; not a failure)"
python3 "$here/prefix_snapshot.py" diff "$work/before.state" "$work/installed.state" \
  --ignore "$here/prefix_noise.txt"
compare before removed "left by the removal (before -> removed)"
compare before final "left by the upgrade and the removal after files were deleted (before -> final)"
cp "$work"/logs/*.log "$artifacts/" 2>/dev/null
echo "status $status"
exit $status
