#!/bin/sh
# Every command of every tool with its standard output on a full device (/dev/full): a command
# that writes output fails with status 2 and one line on standard error; one that writes nothing
# keeps its own status.
#   output_lost_test.sh QDB TARNEXDB TARNEXSCAN SAMPLES WORKDIR
set -u
Q=$1 D=$2 S=$3 SAMPLES=$4
rm -rf "$5" && mkdir -p "$5" && cd "$5" || exit 2
[ -w /dev/full ] || { echo "no /dev/full here"; exit 77; }
failures=0

# Fixtures: a store with items and a field definition, the sample definitions, a clean file.
"$Q" create s.qdb && printf 'body' | "$Q" put s.qdb k && "$Q" admin-put s.qdb QF.1 '\x06.name' ||
  exit 2
"$Q" create plain.qdb && printf 'body' | "$Q" put plain.qdb k || exit 2
"$D" build "$SAMPLES/definitions.tdf" -o defs.cdb || exit 2
printf 'harmless' >clean.exe
"$D" decompile defs.cdb -o defs.tdf || exit 2

# want | command (run through sh; $Q, $D, $S and the fixtures are at hand)
while IFS='|' read -r want command; do
  [ -z "$want" ] && continue
  sh -c "$command" >/dev/full 2>err.txt
  got=$?
  lines=$(wc -l <err.txt | tr -d ' ')
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$command' > /dev/full exited $got, expected $want: $(cat err.txt)"
    failures=$((failures + 1))
  elif [ "$want" = 2 ] && { [ "$lines" != 1 ] || ! grep -q 'cannot write standard output' err.txt; }; then
    echo "FAIL: '$command' > /dev/full: expected one line about the output, got: $(cat err.txt)"
    failures=$((failures + 1))
  fi
done <<TABLE
2|"$Q" --help
2|"$Q" --version
0|"$Q" create new.qdb
0|printf x | "$Q" put s.qdb k2
2|"$Q" get s.qdb k
1|"$Q" get s.qdb missing
0|"$Q" del s.qdb k2
2|"$Q" list s.qdb
0|"$Q" admin-put s.qdb QX 1
2|"$Q" admin-list s.qdb
2|"$Q" fields s.qdb
2|"$Q" dump plain.qdb
2|"$Q" check s.qdb
2|"$D" --help
2|"$D" --version
0|"$D" build defs.tdf -o again.cdb
2|"$D" decompile defs.cdb
0|"$D" decompile defs.cdb -o again.tdf
2|"$D" list defs.cdb
2|"$D" fingerprint clean.exe
2|"$D" verify defs.cdb
2|"$S" --help
2|"$S" --version
2|"$S" --db defs.cdb clean.exe
2|"$S" --db defs.cdb -q "$SAMPLES/tree"
0|"$S" --db defs.cdb -q clean.exe
TABLE

# The same commands still succeed when their output has somewhere to go.
"$Q" list s.qdb >list.txt && [ -s list.txt ] || { echo "FAIL: qdb list to a file"; failures=$((failures + 1)); }
"$S" --db defs.cdb -q "$SAMPLES/tree" >finds.txt
[ $? = 1 ] && [ -s finds.txt ] || { echo "FAIL: tarnexscan -q to a file"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "all commands report lost output"
[ "$failures" = 0 ]
