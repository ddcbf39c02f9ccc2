#!/bin/sh
# A store written by the native qdb is read by the Windows qdb under Wine, and the reverse.
#   cross_check.sh NATIVE_QDB WINDOWS_QDB_EXE WORKDIR      (exit 77: the native qdb is not built)
set -u
N=$1
W=$2
[ -x "$N" ] || { echo "no native qdb at $N: skipped"; exit 77; }
WINERUN="$(cd "$(dirname "$0")/../../harness" && pwd)/winerun"
rm -rf "$3" && mkdir -p "$3" && cd "$3" || exit 2
failures=0
win() { # the Windows qdb, its text output without carriage returns, its exit status
  "$WINERUN" "$W" "$@" >win.out
  r=$?
  tr -d '\r' <win.out
  return $r
}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Keys whose order depends on the system's comparison: case, hyphens, apostrophes, punctuation.
keys="co-op coop co'op Coop-x a-b ab aB a_b a~b a+b a0 a10 a9 Zulu zulu- hello_world HELLO-WORLD"

build() { # runner file password
  runner=$1
  $runner create "$2" --password "$3" >/dev/null || fail "create $2"
  $runner admin-put "$2" QF.1 '\x06.name' --password "$3" >/dev/null || fail "admin-put $2"
  i=0
  for k in $keys; do
    i=$((i + 1))
    if [ $((i % 2)) = 0 ]; then c=--compress; else c=; fi
    v="$k $k $k $k"  # one text field: 32-bit length, then the text
    printf "\\$(printf %03o ${#v})\\000\\000\\000%s" "$v" | $runner put "$2" "$k" $c --password "$3" >/dev/null ||
      fail "put $k into $2"
  done
}

native() { "$N" "$@"; }

build native native.qdb morvitash
build win windows.qdb morvitash
cmp -s native.qdb windows.qdb || fail "the two builds wrote different bytes for the same commands"

for f in native.qdb windows.qdb; do
  win check "$f" --password morvitash >/dev/null || fail "windows check of $f"
  native check "$f" --password morvitash >/dev/null || fail "native check of $f"
  win list "$f" --password morvitash >"$f.wlist"
  native list "$f" --password morvitash >"$f.nlist"
  cmp -s "$f.wlist" "$f.nlist" || fail "list order of $f differs between the builds"
  win dump "$f" --password morvitash >"$f.wdump" || fail "windows dump of $f"
  native dump "$f" --password morvitash >"$f.ndump" || fail "native dump of $f"
  cmp -s "$f.wdump" "$f.ndump" || fail "dump of $f differs between the builds"
done
# Changes by one build are seen by the other.
win del native.qdb coop --password morvitash || fail "windows del"
printf 'changed' | "$WINERUN" "$W" put native.qdb a-b --compress --password morvitash || fail "windows put"
[ "$(native get native.qdb a-b --password morvitash)" = changed ] || fail "native get after windows put"
native check native.qdb --password morvitash >/dev/null || fail "native check after windows changes"
native get native.qdb coop --password morvitash >/dev/null 2>&1 && fail "deleted key still there"

echo "order: $(tr '\n' ' ' <native.qdb.nlist)"
if [ $failures -eq 0 ]; then echo "cross-build: all passed"; exit 0; fi
echo "cross-build: $failures failed"
exit 1
