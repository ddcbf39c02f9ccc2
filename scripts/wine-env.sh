# Sourced by the build and test scripts: cached Wine prefixes, a display, warmed wineservers.
#   WINE_ROOT   folder holding the prefixes "win98" (platform 1) and "nt" (platform 2), 64-bit,
#               and where the kernel runs 32-bit code "win98-32" and "nt-32" for the shipped build
# Everything started here is stopped by wine_env_stop (install it as an EXIT trap).

WINE_ROOT=${WINE_ROOT:-$PWD/build/wine}
_started_xvfb=
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH
_suite_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$_suite_top/scripts/probe32.sh"
# The loaders and the server: SUITE_WINE / SUITE_WINE32 / SUITE_WINESERVER when set, else on the
# path, else where the distribution's wine packages keep them (harness/wineloader).
WINE=$("$_suite_top/harness/wineloader" win64) || return 1 2>/dev/null || exit 1
WINESERVER=$("$_suite_top/harness/wineloader" server) || return 1 2>/dev/null || exit 1
export SUITE_WINE=$WINE SUITE_WINESERVER=$WINESERVER
_suite_wine_fonts=${SUITE_WINE_FONTS:-/usr/share/wine/fonts}
WINE_PREFIXES=(win98 nt)
if suite_runs_32bit; then
  WINE_PREFIXES+=(win98-32 nt-32)
  SUITE_WINE32=$("$_suite_top/harness/wineloader" win32) || return 1 2>/dev/null || exit 1
  export SUITE_WINE32
fi

_wine_prefix_make() { # name version
  local p=$WINE_ROOT/$1 arch=win64 wine=$WINE
  [[ $1 == *-32 ]] && arch=win32 wine=$SUITE_WINE32
  [ -f "$p/.suite-ready" ] && [ -f "$p.pristine/.suite-ready" ] && return 0
  rm -rf "$p" "$p.pristine" "$p.pristine.part" && mkdir -p "$WINE_ROOT"
  echo "wine: creating prefix $1 ($2, $arch)"
  local WINE=$wine
  WINEARCH=$arch WINEPREFIX=$p $WINE wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX=$p $WINESERVER -w
  # Wine's own TrueType fonts (Marlett draws the caption buttons and scroll arrows, Tahoma is the
  # dialog font) go where Windows keeps its fonts: this Wine looks for them beside its data folder,
  # not in the folder the fonts package fills, and would draw "0 1 r" in every caption.
  cp "$_suite_wine_fonts"/*.ttf "$p/drive_c/windows/Fonts/" 2>/dev/null ||
    echo "wine: no TrueType fonts in $_suite_wine_fonts (package fonts-wine)" >&2
  WINEPREFIX=$p $WINE reg add 'HKCU\Software\Wine' /v Version /d "$2" /f >/dev/null 2>&1
  WINEPREFIX=$p $WINE reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  WINEPREFIX=$p $WINE reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  WINEPREFIX=$p $WINESERVER -w
  touch "$p/.suite-ready"
  # The prefix as made, before any test ran in it: the throwaway copies tests make come from this
  # image (harness/prefix_copy.sh), never from the prefix other tests are running in meanwhile,
  # whose registry holds for a while whatever keys a test has set and not yet removed.
  cp -a "$p" "$p.pristine.part" && mv "$p.pristine.part" "$p.pristine"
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
  local p
  for p in "${WINE_PREFIXES[@]}"; do
    # Platform 2: XP for the x86-64 test build, 2000 (a system the product names) for the shipped one.
    case $p in win98*) _wine_prefix_make "$p" win98 ;; nt-32) _wine_prefix_make "$p" win2k ;;
      *) _wine_prefix_make "$p" winxp ;; esac
  done
  for p in "${WINE_PREFIXES[@]}"; do
    WINEPREFIX=$WINE_ROOT/$p $WINESERVER -p
    WINEPREFIX=$WINE_ROOT/$p "$_suite_top/harness/winerun" wineboot </dev/null >/dev/null 2>&1 || true
  done
}

wine_env_stop() {
  local p
  for p in "${WINE_PREFIXES[@]}"; do
    [ -d "$WINE_ROOT/$p" ] && WINEPREFIX=$WINE_ROOT/$p $WINESERVER -k 2>/dev/null
  done
  [ -n "$_started_xvfb" ] && kill "$_started_xvfb" 2>/dev/null
  true
}
