#!/usr/bin/env bash
# Installs what the builds and tests need (Debian 12, as root). Quick when all is present.
set -euo pipefail
# Wine's 64-bit loader always; its 32-bit loader (wine32:i386) too where the kernel executes 32-bit
# code, so the shipped PE32 binaries are tested as they are (see scripts/probe32.sh).
source "$(dirname "$0")/probe32.sh"
packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest zlib1g-dev libssl-dev
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 mingw-w64-tools libz-mingw-w64-dev wine wine64 xvfb imagemagick
  x11-utils msitools wixl gcab xorriso arj zip unzip p7zip-full python3 python3-aiosmtpd clamav)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  # One installer at a time when several checkouts set up at once.
  exec 9>/tmp/suite-setup.lock
  flock 9
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if suite_runs_32bit; then
  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed'; then
    exec 9>/tmp/suite-setup.lock
    flock 9
    echo "setup: installing wine32:i386 (this kernel executes 32-bit code)"
    export DEBIAN_FRONTEND=noninteractive
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  fi
else
  echo "setup: wine32 not installed: this kernel executes no 32-bit code (a 32-bit probe program was refused)"
fi
