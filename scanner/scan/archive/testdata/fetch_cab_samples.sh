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
sources=${SUITE_SOURCES:-/var/cache/suite-sources}
tarball=$(ls "$sources"/libmspack_*.orig.tar.* 2>/dev/null | head -n 1)
if [ -z "$tarball" ]; then
  echo "no libmspack source in $sources: run scripts/setup.sh" >&2
  exit 1
fi
rm -rf "$out" && mkdir -p "$out/unpacked"
tar xf "$tarball" --wildcards --strip-components=4 -C "$out" '*/test/test_files/cabd/*.cab'
7z x -y -o"$out/unpacked" "$out/mszip_lzx_qtm.cab" >/dev/null
touch "$out/.made"
