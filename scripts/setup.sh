#!/usr/bin/env bash
# Installs what the builds and tests need (Debian 12, as root). Quick when all is present.
#   setup.sh           install the packages, the source packages the tests build from, and Wine
#   setup.sh --check   fail, naming it, for any program the scripts, CMake files and tests run that
#                      no package of the list below provides (scripts/check_tools.py)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Wine's 64-bit loader always; its 32-bit loader (wine32:i386) too where the kernel executes 32-bit
# code, so the shipped PE32 binaries are tested as they are (see scripts/probe32.sh).
source "$top/scripts/probe32.sh"
packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest zlib1g-dev libssl-dev
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 mingw-w64-tools libz-mingw-w64-dev wine wine64
  fonts-wine xvfb imagemagick x11-utils msitools wixl gcab xorriso arj zip unzip p7zip-full python3
  python3-aiosmtpd clamav git bc valgrind)
# Source packages whose sources or test data the Windows archive tests build from (a test-only
# unrar.dll; LZX, Quantum and hostile cabinets), kept here so the tests download nothing.
source_packages=(unrar-nonfree libmspack)
SUITE_SOURCES=${SUITE_SOURCES:-/var/cache/suite-sources}

if [ "${1:-}" = --check ]; then
  python=/usr/bin/python3
  [ -x $python ] || python=python3
  exec "$python" "$top/scripts/check_tools.py" "$top" "${packages[@]}"
fi

apt_lock() { exec 9>/tmp/suite-setup.lock; flock 9; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  # One installer at a time when several checkouts set up at once.
  apt_lock
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The deb-src lines for this release: the URIs and suite of the machine's own archive (the entry
# whose suite is the release itself), with the components the source packages are in.
src_list=/etc/apt/sources.list.d/suite-src.sources
have_sources() {
  local p
  for p in "${source_packages[@]}"; do
    ls "$SUITE_SOURCES/${p}"_*.orig.tar.* >/dev/null 2>&1 || return 1
  done
}
if ! have_sources; then
  apt_lock
  if [ ! -f "$src_list" ]; then
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    # deb822 files: one paragraph per entry; one-line files: "deb [options] URI suite components".
    entry=$(
      { for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && cat "$f" && echo; done; } |
        awk -v rel="$release" 'BEGIN { RS = ""; FS = "\n" }
          { types = uris = suites = key = ""
            for (i = 1; i <= NF; i++) {
              split($i, kv, ":[ \t]*"); v = substr($i, length(kv[1]) + 2); sub(/^[ \t]+/, "", v)
              if (kv[1] == "Types") types = v; else if (kv[1] == "URIs") uris = v
              else if (kv[1] == "Suites") suites = v; else if (kv[1] == "Signed-By") key = v }
            if ((" " types " ") ~ / deb / && (" " suites " ") ~ (" " rel " ")) { print uris "|" key; exit } }'
    )
    if [ -z "$entry" ]; then
      entry=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v rel="$release" '$1 == "deb" { i = 2; key = ""
            if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; opts = $0; i++
              if (match(opts, /signed-by=[^] ]+/)) key = substr(opts, RSTART + 10, RLENGTH - 10) }
            else i = 2
            if ($(i + 1) == rel) { print $i "|" key; exit } }')
    fi
    if [ -z "$entry" ]; then
      echo "setup: no apt source for release $release found; cannot get ${source_packages[*]}" >&2
      exit 1
    fi
    {
      echo "Types: deb-src"
      echo "URIs: ${entry%%|*}"
      echo "Suites: $release"
      echo "Components: main non-free"
      [ -n "${entry#*|}" ] && echo "Signed-By: ${entry#*|}"
    } >"$src_list"
    # The earlier test scripts wrote a list of their own; it is replaced by the one above.
    rm -f /etc/apt/sources.list.d/suite-unrar-src.sources
    echo "setup: added deb-src for $release ($src_list)"
  fi
  apt-get update -qq
  mkdir -p "$SUITE_SOURCES"
  chown _apt "$SUITE_SOURCES" 2>/dev/null || true  # apt fetches as its own user where it can
  echo "setup: downloading the source packages ${source_packages[*]} to $SUITE_SOURCES"
  (cd "$SUITE_SOURCES" && apt-get source --download-only -qq "${source_packages[@]}" >/dev/null)
fi

if suite_runs_32bit; then
  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed'; then
    apt_lock
    echo "setup: installing wine32:i386 (this kernel executes 32-bit code)"
    export DEBIAN_FRONTEND=noninteractive
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  fi
else
  echo "setup: wine32 not installed: this kernel executes no 32-bit code (a 32-bit probe program was refused)"
fi
