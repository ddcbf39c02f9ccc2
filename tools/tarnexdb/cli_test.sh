#!/usr/bin/env bash
# tarnexdb end to end: the sample definitions build, verify and round-trip through decompile; the
# sample tree's files carry the sample fingerprints; broken input fails with its cause.
# Usage: cli_test.sh TARNEXDB SAMPLES_DIR WORK_DIR
set -u
tool=$1 samples=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
fails=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; fails=$((fails + 1))
  fi
}
contains() {  # contains WHAT NEEDLE HAYSTACK
  case $3 in *"$2"*) ;; *) echo "FAIL: $1: no \"$2\" in: $3"; fails=$((fails + 1)) ;; esac
}

line="Database v3.1.0001, dated 2003-01-15, 5 trojan definitions."
"$tool" build "$samples/definitions.tdf" -o "$work/a.cdb"; check "build exit" 0 $?
check "verify" "$line" "$("$tool" verify "$work/a.cdb")"

# Round trip: decompile, build again, decompile again: same text; compressed and re-keyed alike.
"$tool" decompile "$work/a.cdb" -o "$work/a.tdf"; check "decompile exit" 0 $?
"$tool" build "$work/a.tdf" -o "$work/b.cdb" --compress --password "s3cret"
check "rebuilt text" "$(cat "$work/a.tdf")" "$("$tool" decompile "$work/b.cdb" --password "s3cret")"
check "rebuilt verify" "$line" "$("$tool" verify "$work/b.cdb" --password s3cret)"

# Every sample fingerprint belongs to a file of the sample tree, except the bytes "abc".
printf abc > "$work/abc.bin"
check "abc" "AB7E39CF071E7EB3C54BBD95DF8EE9FE  $work/abc.bin" "$("$tool" fingerprint "$work/abc.bin")"
tree_fps=$(find "$samples/tree" -type f -exec "$tool" fingerprint {} + | cut -c1-32 | sort -u)
for fp in $(grep '^fingerprint = ' "$samples/definitions.tdf" | cut -c15-); do
  [ "$fp" = AB7E39CF071E7EB3C54BBD95DF8EE9FE ] && continue
  contains "sample fingerprint in tree" "$fp" "$tree_fps"
done

# Broken input: message with the cause, exit 1, nothing written.
printf '[header]\nversion=1\ncreated=2\nmodified=3\n[trojan]\nname=x\ncreated=\nmodified=\ndescription=-\ncleaner=3\n' > "$work/bad.tdf"
out=$("$tool" build "$work/bad.tdf" -o "$work/bad.cdb" 2>&1); check "bad build exit" 1 $?
contains "bad build message" 'cleaner line "3" has no argument' "$out"
[ -e "$work/bad.cdb" ] && { echo "FAIL: bad build wrote a file"; fails=$((fails + 1)); }
out=$("$tool" verify "$work/a.cdb" --password wrong 2>&1); check "wrong password exit" 1 $?
contains "wrong password message" "The password you have provided is invalid" "$out"
out=$("$tool" verify "$work/none.cdb" 2>&1); check "missing exit" 1 $?
contains "missing message" "no such file" "$out"
[ -e "$work/none.cdb" ] && { echo "FAIL: verify created the missing file"; fails=$((fails + 1)); }
printf 'not a store' > "$work/junk.cdb"
out=$("$tool" list "$work/junk.cdb" 2>&1); check "junk exit" 1 $?
contains "junk message" "is not a valid QDB file" "$out"
"$tool" frobnicate >/dev/null 2>&1; check "usage exit" 2 $?

# The everyday options.
out=$("$tool" --help 2>"$work/err"); check "help exit" 0 $?
contains "help text" "usage: tarnexdb build" "$out"
check "help stderr" "" "$(cat "$work/err")"
check "version" "tarnexdb 3.1 (build 3145)" "$("$tool" --version)"
out=$("$tool" --bogus 2>&1 >/dev/null); check "unknown option exit" 2 $?
contains "unknown option usage" "usage: tarnexdb build" "$out"

# A name without extension is the store's NAME.QDB: what build writes, verify reads; a file that
# the store would not open under the name given is not read, and nothing is created for it.
"$tool" build "$samples/definitions.tdf" -o "$work/built"; check "build plain exit" 0 $?
check "build plain file" "yes" "$([ -f "$work/built.QDB" ] && echo yes)"
check "verify plain" "$line" "$("$tool" verify "$work/built")"
cp "$work/a.cdb" "$work/defs"
out=$("$tool" verify "$work/defs" 2>&1); check "bare name exit" 1 $?
contains "bare name message" "defs.QDB: no such file" "$out"
[ -e "$work/defs.QDB" ] && { echo "FAIL: verify created defs.QDB"; fails=$((fails + 1)); }

echo "$fails failure(s)"
[ $fails -eq 0 ]
