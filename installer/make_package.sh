#!/bin/sh
# Builds the suite's installer package FENDRAL.MSI from the built files: wixl makes the package
# from fendral.wxs, msibuild adds what wixl cannot author (the table of properties kept across an
# upgrade, zlmsg.dll's registration, the error actions that stop an install, the files the
# scanner writes into its folder, removed at uninstall).
# Usage: make_package.sh BINDIR OUT.msi [x86|x64] [VERSION]
#   BINDIR   folder with tarnex.exe, tarnex.cdb, zlmsg.dll, ZLRESEN.DLL, zlmsgview.exe, ksvmsi.dll
#   x86      the shipped package (default); x64 the package of the x86-64 test build
#   VERSION  the product version (default: the build's, 3.1.3145)
set -eu
bin=$(cd "$1" && pwd)
out=$2
arch=${3:-x86}
version=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "$version" ]; then
  # The product's version from the one header that holds it.
  h=$here/../scanner/scan/product_version.h
  version=$(sed -n 's/^#define TARNEX_VERSION_TEXT "\(.*\)"$/\1/p' "$h").$(sed -n 's/^#define TARNEX_BUILD_TEXT "\(.*\)"$/\1/p' "$h")
fi
for f in tarnex.exe tarnex.cdb zlmsg.dll ZLRESEN.DLL zlmsgview.exe ksvmsi.dll; do
  [ -f "$bin/$f" ] || { echo "make_package: $bin/$f is missing" >&2; exit 1; }
done

mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
tmp=$out.tmp
rm -f "$tmp"
wixl_arch=
[ "$arch" = x64 ] && wixl_arch="-a x64"
# wixl finds the files relative to the folder it runs in (an absolute Bin is not found): it runs
# in a folder of links to the package's files and the scanner's icon (the uninstall entry's).
stage=$tmp.files
rm -rf "$stage"
mkdir -p "$stage"
for f in tarnex.exe tarnex.cdb zlmsg.dll ZLRESEN.DLL zlmsgview.exe ksvmsi.dll; do
  ln -s "$bin/$f" "$stage/$f"
done
ln -s "$here/../scanner/app/res/tarnex.ico" "$stage/tarnex.ico"
# shellcheck disable=SC2086
(cd "$stage" && wixl $wixl_arch -D Version="$version" -D Arch="$arch" -D Bin=. -o "$tmp" \
  "$here/fendral.wxs")
rm -rf "$stage"

q() { msibuild "$tmp" -q "$1"; }

# Properties kept across an upgrade: saved after each install, read back by the next one before
# the folders are resolved (the installation folder, the user's name and company).
q 'CREATE TABLE `KSVDumpProperties` (`Property` CHAR(72) NOT NULL, `RegKey` CHAR(255) NOT NULL, `RegValue` CHAR(255) NOT NULL PRIMARY KEY `Property`)'
setup_key='Software\Kelvane Development\Fendral\Setup'
for row in INSTALLDIR:InstallDir USERNAME:UserName COMPANYNAME:Company; do
  q "INSERT INTO \`KSVDumpProperties\` (\`Property\`,\`RegKey\`,\`RegValue\`) VALUES ('${row%%:*}','$setup_key','${row#*:}')"
done

# Registry rows are added to wixl's through the table's text form (its SQL takes no null value and
# no quote inside a text).
idt=$out.Registry.idt
msiinfo export "$tmp" Registry >"$idt"
reg() { # id root key name value component
  printf '%s\t%s\t%s\t%s\t%s\t%s\r\n' "$1" "$2" "$3" "$4" "$5" "$6" >>"$idt"
}
# The saved values' key goes with the product ("-": removed at uninstall).
reg SetupKey 2 "$setup_key" - '' Settings

# zlmsg.dll's COM classes and message filters, written as its own registration writes them (the
# class keys with the library's short path, threading model and version; the filter keys), but by
# the installer: a removal takes them away even when the library is gone or cannot be loaded, and
# a failed install rolls them back. The version is the library's, from its build.
zlmsg_version=$(sed -n 's/^set(ZLMSG_VERSION \(.*\))$/\1/p' "$here/../msgobjects/dll/CMakeLists.txt")
[ -n "$zlmsg_version" ] || { echo "make_package: zlmsg version not found" >&2; exit 1; }
filters='Software\Aldrith\Shared Technology\Mervane\Message Filters'
n=0
# class identifier | registered name | filter key: none, empty or service
for class in "AA874A20|What's New Filter|empty" "AA874A21|Unread Messages Filter|empty" \
    "AA874A22|Tips and Tricks Filter|service" "AA874A23|Service and Support Filter|service" \
    "AA874A24|Product Upgrade Filter|service" "AA874A25|Product Update Filter|service" \
    "AA874A26|Zerlin Message|none"; do
  n=$((n + 1))
  id="{${class%%|*}-EB80-11D2-9E74-0010AD28CFA8}"
  rest=${class#*|}
  name=${rest%|*}
  filter=${rest#*|}
  reg "ZlmsgClass$n" 0 "CLSID\\$id" '' "$name" Messages
  reg "ZlmsgServer$n" 0 "CLSID\\$id\\InprocServer32" '' '[!zlmsg.dll]' Messages
  reg "ZlmsgThreading$n" 0 "CLSID\\$id\\InprocServer32" ThreadingModel Apartment Messages
  reg "ZlmsgVersion$n" 0 "CLSID\\$id\\Version" '' "$zlmsg_version" Messages
  case $filter in
    service) reg "ZlmsgFilter$n" 2 "$filters\\$id" IsService '#1' Messages ;;
    # A key without values: made at install, removed with its subkeys at uninstall.
    empty) reg "ZlmsgFilter$n" 2 "$filters\\$id" '*' '' Messages ;;
  esac
done
msibuild "$tmp" -i "$idt"
rm -f "$idt"

# The scanner's session and problem logs, written into its folder, go at uninstall (with the
# component that holds no file, so that a program deleted by hand does not keep them).
q "INSERT INTO \`RemoveFile\` (\`FileKey\`,\`Component_\`,\`FileName\`,\`DirProperty\`,\`InstallMode\`) VALUES ('SessionLog','Settings','logfile.txt','INSTALLDIR',2)"
q "INSERT INTO \`RemoveFile\` (\`FileKey\`,\`Component_\`,\`FileName\`,\`DirProperty\`,\`InstallMode\`) VALUES ('ProblemLog','Settings','problems.log','INSTALLDIR',2)"

# Error actions (type 19: show the text, end the installation) after the checks.
error_action() { # name sequence condition text
  q "INSERT INTO \`CustomAction\` (\`Action\`,\`Type\`,\`Target\`) VALUES ('$1',19,'$4')"
  q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`,\`Condition\`,\`Sequence\`) VALUES ('$1','$3',$2)"
}
error_action KSVStopSecondInstance 21 'ONLYINSTANCE="No" AND NOT UPGRADINGPRODUCTCODE' \
  'Fendral wird bereits installiert. Warten Sie, bis diese Installation beendet ist, und versuchen Sie es dann erneut.'
error_action KSVStopBadInstallDir 1011 'NOT Installed AND KSVInstallDirIsValid="0"' \
  'Der Ordner [INSTALLDIR] kann Fendral nicht aufnehmen. Er muss auf einer lokalen Festplatte liegen, darf nicht im Windows-, Temp-, Eigene-Dateien- oder Gemeinsame-Dateien-Ordner liegen, nicht der Programme-Ordner selbst sein, nicht mehr als 73 Zeichen und keine Zeichen mit Akzent enthalten.'

mv "$tmp" "$out"
