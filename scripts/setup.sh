#!/usr/bin/env bash
# Installs what the builds and tests need (Debian 12, as root). Quick when all is present.
set -euo pipefail
# wine64 only: this machine's kernel runs no 32-bit ELF code, so the Windows tests are built for
# x86-64 (the shipped binaries stay 32-bit).
packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest zlib1g-dev libssl-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev wine wine64 xvfb imagemagick
  x11-utils msitools wixl gcab arj zip unzip p7zip-full python3 python3-aiosmtpd clamav)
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
