#!/usr/bin/env bash
# Test cabinets that no tool here makes: LZX and Quantum folders, and known-hostile cabinets,
# taken from the test data of Debian's libmspack source package at test time; beside each
# sound one, what 7z unpacks from it.
#   fetch_cab_samples.sh OUTDIR
set -euo pipefail
out=$1
[ -f "$out/.made" ] && exit 0
work=$out.work
mkdir -p "$work"
cd "$work"
if ! ls libmspack_*.orig.tar.* >/dev/null 2>&1; then
  if ! apt-get source --download-only -qq libmspack >/dev/null 2>&1; then
    list=/etc/apt/sources.list.d/suite-unrar-src.sources
    if [ ! -f "$list" ] || ! grep -q 'main' "$list"; then
      printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
        'Components: main non-free' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' >"$list"
    fi
    (flock 9; apt-get update -qq) 9>/tmp/suite-setup.lock
    apt-get source --download-only -qq libmspack >/dev/null 2>&1
  fi
fi
rm -rf "$out" && mkdir -p "$out/unpacked"
tar xf libmspack_*.orig.tar.* --wildcards --strip-components=4 -C "$out" '*/test/test_files/cabd/*.cab'
7z x -y -o"$out/unpacked" "$out/mszip_lzx_qtm.cab" >/dev/null
touch "$out/.made"
