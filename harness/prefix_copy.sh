# Sourced by test scripts that run in a throwaway copy of the Wine prefix named by WINEPREFIX, so
# that what a test changes (drives, registry, system files, pending renames) goes with the copy.
#   prefix_copy WORKDIR        copy the prefix to WORKDIR/prefix (WORKDIR is made anew) and point
#                              WINEPREFIX at it; on exit its server is stopped and WORKDIR removed
#   prefix_start               start the copy's own server and boot the copy
#   prefix_drive LETTER FOLDER [TYPE]
#                              LETTER (t:, u: ...) shows FOLDER; a TYPE (floppy, cdrom, network,
#                              hd) needs a started copy and is read when the server starts: call
#                              prefix_restart after the last
#   prefix_restart             restart the copy's server
# $winerun runs a program in the copy; $wineserver is the server.
_prefix_harness=$(cd "$(dirname "$0")" && while [ ! -x harness/winerun ] && [ "$PWD" != / ]; do cd ..; done && pwd)/harness
winerun=$_prefix_harness/winerun
wineserver=$("$_prefix_harness/wineloader" server)

prefix_copy() {
  _prefix_work=$1
  rm -rf "$_prefix_work"
  mkdir -p "$_prefix_work"
  cp -a "$WINEPREFIX" "$_prefix_work/prefix"
  WINEPREFIX=$_prefix_work/prefix
  export WINEPREFIX
  trap '"$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; rm -rf "$_prefix_work"' EXIT
}

prefix_start() {
  "$wineserver" -p
  "$winerun" wineboot </dev/null >/dev/null 2>&1 || true
}

prefix_drive() {
  ln -sfn "$2" "$WINEPREFIX/dosdevices/$1"
  if [ -n "${3:-}" ]; then
    "$winerun" reg add 'HKLM\Software\Wine\Drives' /v "$1" /d "$3" /f >/dev/null 2>&1
  fi
}

prefix_restart() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w
  prefix_start
}
