#!/bin/sh
# Runs a ksvmsi test program in a throwaway copy of the Wine prefix named by WINEPREFIX, with the
# installer packages it needs built first (wixl, then msibuild for the custom table). The actions
# create services, an auto-start driver among them, which would be tried at every later start of
# a shared prefix. Run by ctest on the host; the exit status is the test program's.
# Usage: run_in_prefix_copy.sh TESTEXE [ARGS...]   (KSVMSI_KEEP=1 keeps the copy and packages)
set -u
exe=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
source_prefix=${WINEPREFIX:?}
wineserver=$("$here/../../harness/wineloader" server) || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/ksvmsi-test.XXXXXX")
cleanup() {
  WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
  [ -n "${KSVMSI_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$here/make_packages.sh" "$(dirname "$exe")/ksvmsi.dll" "$work/packages" || exit 1
. "$here/../../harness/prefix_copy.sh"
prefix_clone "$source_prefix" "$work/prefix" || exit 1
export WINEPREFIX=$work/prefix
export KSVMSI_PACKAGES="Z:$(printf '%s' "$work/packages" | tr / '\\\\')"
# A persistent, warmed server: services started by the first process would otherwise hold the
# test's output open.
"$wineserver" -p
"$here/../../harness/winerun" wineboot </dev/null >/dev/null 2>&1
# Two more drives for the install path checks: a network drive N: and a CD drive R:. The drive
# types are read when the server starts.
mkdir -p "$work/network" "$work/cdrom"
ln -s "$work/network" "$WINEPREFIX/dosdevices/n:"
ln -s "$work/cdrom" "$WINEPREFIX/dosdevices/r:"
"$here/../../harness/winerun" reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null 2>&1
"$here/../../harness/winerun" reg add 'HKLM\Software\Wine\Drives' /v r: /d cdrom /f >/dev/null 2>&1
"$wineserver" -k
"$wineserver" -w
"$wineserver" -p
"$here/../../harness/winerun" wineboot </dev/null >/dev/null 2>&1
"$here/../../harness/winerun" "$exe" "$@"
exit $?
