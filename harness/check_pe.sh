#!/usr/bin/env bash
# Every .exe/.dll of the 32-bit build is PE32 for i386 and imports no MinGW runtime or zlib DLL.
# Usage: check_pe.sh BINDIR
set -u
dir=$1
objdump=i686-w64-mingw32-objdump
status=0
count=0
for f in "$dir"/*.exe "$dir"/*.dll; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  head=$($objdump -f "$f" 2>&1)
  if ! grep -q 'file format pei-i386' <<<"$head"; then
    echo "FAIL $f: not PE32 i386: $(grep -o 'file format .*' <<<"$head")"; status=1; continue
  fi
  bad=$($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' | grep -i -E '^(libgcc|libstdc|libwinpthread|libssp|libz|zlib)' )
  if [ -n "$bad" ]; then
    echo "FAIL $f imports MinGW runtime: $bad"; status=1; continue
  fi
  echo "ok   $(basename "$f"): PE32 i386, imports $($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
done
if [ $count -eq 0 ]; then echo "FAIL no binaries in $dir"; status=1; fi
exit $status
