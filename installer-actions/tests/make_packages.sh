#!/bin/sh
# Builds the installer packages of the ksvmsi tests: wixl makes each package, msibuild adds the
# KSVDumpProperties table and its rows (wixl cannot author custom tables).
# Usage: make_packages.sh KSVMSI_DLL OUTDIR
set -eu
dll=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"
cp "$dll" ksvmsi.dll
printf 'stand-in for the network access driver\n' >QUELLDRV.SYS

table='CREATE TABLE `KSVDumpProperties` (`Property` CHAR(72) NOT NULL, `RegKey` CHAR(255) NOT NULL, `RegValue` CHAR(255) NOT NULL PRIMARY KEY `Property`)'
row() { # property key value
  printf 'INSERT INTO `KSVDumpProperties` (`Property`,`RegKey`,`RegValue`) VALUES (%s,%s,%s)' \
    "'$1'" "'$2'" "'$3'"
}

wixl -o notable.msi "$here/session.wxs"
cp notable.msi empty.msi
msibuild empty.msi -q "$table"
cp empty.msi rows.msi
msibuild rows.msi -q "$(row KSVTESTONE 'Software\KSVTest\Dump' One)" \
  -q "$(row KSVTESTTWO 'Software\KSVTest\Dump\Deeper' Two)" \
  -q "$(row KSVTESTTHREE 'Software\KSVTest\Dump' Three)"
# The second row's key lies below a volatile key, where a lasting key cannot be created.
cp empty.msi badrow.msi
msibuild badrow.msi -q "$(row KSVTESTONE 'Software\KSVTest\Dump' One)" \
  -q "$(row KSVTESTTWO 'Software\KSVTest\Volatile\Child' Two)" \
  -q "$(row KSVTESTTHREE 'Software\KSVTest\Dump' Three)"

wixl -o e2e.msi "$here/e2e.wxs"
msibuild e2e.msi -q "$table" -q "$(row KSVTESTONE 'Software\KSVTest\E2E' DumpedOne)"
