# Sourced by test scripts that run in a throwaway copy of the Wine prefix named by WINEPREFIX, so
# that what a test changes (drives, registry, system files, pending renames) goes with the copy.
#   prefix_clone FROM TO       copy prefix FROM to the new folder TO (not its temporary files);
#                              from FROM's image as made (FROM.pristine) when there is one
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

# prefix_clone FROM TO: copies prefix FROM to the new folder TO. The shared prefixes have an
# image taken when they were made (scripts/wine-env.sh), and the copy is taken from it: other
# tests run in FROM meanwhile, and its registry files hold for up to half a minute whatever they
# set and removed again (a product "installed" for a case of theirs). Without an image, FROM itself
# is copied without the contents of its temporary folders (scratch files come and go there, and a
# file gone between listing and reading would fail the copy); its server writes the registry files
# meanwhile (each to a new file renamed over the old, so either version copied is whole): tar's
# status 1, a file or folder that changed while it was read, is not a failure.
prefix_clone() {
  _prefix_from=$1
  [ -f "$1.pristine/.suite-ready" ] && _prefix_from=$1.pristine
  mkdir "$2" || return 1
  _prefix_failed=$2.copy-failed
  rm -f "$_prefix_failed"
  { tar -C "$_prefix_from" --exclude='./drive_c/users/*/Temp/*' --exclude='./drive_c/windows/temp/*' \
        --warning=no-file-changed --warning=no-file-removed --warning=no-file-shrank -cf - . ||
      [ $? -eq 1 ] || : >"$_prefix_failed"; } | tar -C "$2" -xpf - || : >"$_prefix_failed"
  if [ -e "$_prefix_failed" ]; then
    rm -f "$_prefix_failed"
    echo "prefix_clone: could not copy $1" >&2
    return 1
  fi
}

prefix_copy() {
  _prefix_work=$1
  rm -rf "$_prefix_work"
  mkdir -p "$_prefix_work"
  prefix_clone "$WINEPREFIX" "$_prefix_work/prefix" || exit 1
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
