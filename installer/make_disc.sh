#!/bin/sh
# Lays out the product disc in DISTDIR and makes its ISO 9660 image with Joliet names:
#   autorun.inf        opens cdstart.exe, with its icon
#   cdstart.exe        the disc's menu, and auxlib.dll beside it
#   KSV2000.EXE        the suite's setup, which runs FENDRAL.MSI
#   FENDRAL.MSI        the suite's installer package (make_package.sh)
#   VMX\9x, VMX\NT     the antivirus product's setups (another product: left empty here)
#   FENDRAL.ISO        the image of all of the above (not of itself)
# Usage: make_disc.sh BINDIR DISTDIR [x86|x64] [VERSION]
#   BINDIR holds the built files (the shipped 32-bit build for the disc); the other arguments go
#   to make_package.sh. Needs wixl, msibuild and, for the image, xorriso.
set -eu
bin=$(cd "$1" && pwd)
dist=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
image=FENDRAL.ISO

for f in cdstart.exe auxlib.dll KSV2000.EXE; do
  [ -f "$bin/$f" ] || { echo "make_disc: $bin/$f is missing" >&2; exit 1; }
done
# Only what belongs on the disc stays in the folder.
find "$dist" -mindepth 1 -maxdepth 1 ! -name "$image" -exec rm -rf {} +
sh "$here/make_package.sh" "$bin" "$dist/FENDRAL.MSI" "${3:-x86}" "${4:-}"
cp "$bin/cdstart.exe" "$bin/auxlib.dll" "$bin/KSV2000.EXE" "$dist/"
mkdir -p "$dist/VMX/9x" "$dist/VMX/NT"
printf '[autorun]\r\nopen=cdstart.exe\r\nicon=cdstart.exe,0\r\n' >"$dist/autorun.inf"

# Each entry of the folder is mapped by itself, so that the image never holds an older image.
set --
for entry in "$dist"/*; do
  name=$(basename "$entry")
  [ "$name" = "$image" ] && continue
  set -- "$@" -map "$entry" "/$name"
done
rm -f "$dist/$image.tmp"
# xorriso greets on its error output: shown only when it fails.
if ! out=$(xorriso -no_rc -report_about WARNING -outdev "stdio:$dist/$image.tmp" -volid FENDRAL \
             -joliet on -rockridge off "$@" -commit 2>&1); then
  printf '%s\n' "$out" >&2
  exit 1
fi
mv "$dist/$image.tmp" "$dist/$image"
