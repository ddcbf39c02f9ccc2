# Sourced by the build and test scripts: cached Wine prefixes, a display, warmed wineservers.
#   WINE_ROOT   folder holding the prefixes "win98" (platform 1) and "nt" (platform 2)
# Everything started here is stopped by wine_env_stop (install it as an EXIT trap).

WINE_ROOT=${WINE_ROOT:-$PWD/build/wine}
_started_xvfb=
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
# The 64-bit loader and server: SUITE_WINE / SUITE_WINESERVER when set, else on the path, else
# where the distribution's wine packages keep them.
_wine_tool() { # name...
  local n d
  for n in "$@"; do
    command -v "$n" 2>/dev/null && return 0
    for d in /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/lib64/wine /opt/wine-stable/bin; do
      [ -x "$d/$n" ] && { echo "$d/$n"; return 0; }
    done
  done
  echo "wine-env: none of $* is on the path or in the wine package's folders;" \
    "install wine64 (scripts/setup.sh does) or set SUITE_WINE and SUITE_WINESERVER" >&2
  return 1
}
WINE=${SUITE_WINE:-$(_wine_tool wine64)} || return 1 2>/dev/null || exit 1
WINESERVER=${SUITE_WINESERVER:-$(_wine_tool wineserver64 wineserver)} || return 1 2>/dev/null || exit 1
export SUITE_WINE=$WINE SUITE_WINESERVER=$WINESERVER

_wine_prefix_make() { # name version
  local p=$WINE_ROOT/$1
  [ -f "$p/.suite-ready" ] && return 0
  rm -rf "$p" && mkdir -p "$WINE_ROOT"
  echo "wine: creating prefix $1 ($2)"
  WINEPREFIX=$p $WINE wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX=$p $WINESERVER -w
  WINEPREFIX=$p $WINE reg add 'HKCU\Software\Wine' /v Version /d "$2" /f >/dev/null 2>&1
  WINEPREFIX=$p $WINE reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  WINEPREFIX=$p $WINE reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  WINEPREFIX=$p $WINESERVER -w
  touch "$p/.suite-ready"
}

wine_env_start() {
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    # A display of our own; Xvfb picks a free number and tells it on fd 3.
    local fifo
    fifo=$(mktemp -u) && mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    _started_xvfb=$!
    local n
    read -r -t 20 n <"$fifo"
    rm -f "$fifo"
    export DISPLAY=:$n
  fi
  _wine_prefix_make win98 win98
  _wine_prefix_make nt winxp
  local p
  for p in win98 nt; do
    WINEPREFIX=$WINE_ROOT/$p $WINESERVER -p
    WINEPREFIX=$WINE_ROOT/$p $WINE wineboot </dev/null >/dev/null 2>&1 || true
  done
}

wine_env_stop() {
  local p
  for p in win98 nt; do
    [ -d "$WINE_ROOT/$p" ] && WINEPREFIX=$WINE_ROOT/$p $WINESERVER -k 2>/dev/null
  done
  [ -n "$_started_xvfb" ] && kill "$_started_xvfb" 2>/dev/null
  true
}
