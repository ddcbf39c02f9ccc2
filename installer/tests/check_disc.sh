#!/bin/sh
# The product disc as built: the folder holds what the launcher and the setup expect, and the
# image lists the same entries under their Joliet names and holds the same bytes.
# Usage: check_disc.sh DISTDIR
set -u
dist=$1
image=$dist/FENDRAL.ISO
status=0
fail() { echo "FAIL $*"; status=1; }
expected='/FENDRAL.MSI /KSV2000.EXE /VMX /VMX/9x /VMX/NT /autorun.inf /auxlib.dll /cdstart.exe'
for e in $expected; do
  [ -e "$dist$e" ] || fail "$dist$e missing"
done
grep -q '^open=cdstart.exe' "$dist/autorun.inf" || fail "autorun.inf opens no cdstart.exe"
grep -q '^icon=cdstart.exe' "$dist/autorun.inf" || fail "autorun.inf has no icon"
msiinfo export "$dist/FENDRAL.MSI" Property | grep -q "^ProductVersion	3.1.3145" ||
  fail "package version is not 3.1.3145"
# The names as Windows reads them from the Joliet tree, case kept.
names() { # tree (any: Joliet here, ecma119: plain ISO 9660): the image's paths on one line
  xorriso -no_rc -read_fs "$1" -ecma119_map unmapped -indev "$image" -find / -exec lsdl -- \
    2>/dev/null | sed -n "s#.* '\(/..*\)'\$#\1#p" | sort | tr '\n' ' '
}
listing=$(names any)
[ "$listing" = "$expected " ] || fail "Joliet names: $listing; expected: $expected"
# The plain ISO 9660 names, for systems that read no Joliet: upper-case 8.3.
iso_expected='/AUTORUN.INF;1 /AUXLIB.DLL;1 /CDSTART.EXE;1 /FENDRAL.MSI;1 /KSV2000.EXE;1 /VMX /VMX/9X /VMX/NT '
iso_listing=$(names ecma119)
[ "$iso_listing" = "$iso_expected" ] || fail "ISO 9660 names: $iso_listing; expected: $iso_expected"
# Same bytes in the image as in the folder.
out=$(mktemp -d)
xorriso -no_rc -osirrox on -indev "$image" -extract / "$out/x" >/dev/null 2>&1
for f in FENDRAL.MSI KSV2000.EXE autorun.inf auxlib.dll cdstart.exe; do
  cmp -s "$dist/$f" "$out/x/$f" || fail "$f differs in the image"
done
rm -rf "$out"
[ $status -eq 0 ] && echo "disc ok: $listing"
exit $status
