#!/bin/sh
# Every qdb command with its exit status: qdb_commands_test.sh QDB WORKDIR
set -u
Q=$1
rm -rf "$2" && mkdir -p "$2" && cd "$2" || exit 2
failures=0
expect() { # status command...
  want=$1; shift
  "$@" >out.txt 2>err.txt
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$*' exited $got, expected $want: $(cat err.txt)"
    failures=$((failures + 1))
  fi
}
same() { # what expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

expect 0 "$Q" create s.qdb
same "new store size" 21 "$(wc -c <s.qdb | tr -d ' ')"
expect 2 "$Q" create s.qdb
expect 2 "$Q" bogus s.qdb
expect 2 "$Q" get s.qdb
printf 'hello\000world' >in.bin
expect 0 "$Q" put s.qdb beta --in in.bin --compress
printf 'first' | "$Q" put s.qdb Alpha || failures=$((failures + 1))
expect 0 "$Q" put s.qdb gamma --in in.bin
expect 0 "$Q" get s.qdb BETA
cmp -s out.txt in.bin || { echo "FAIL: get gave other bytes"; failures=$((failures + 1)); }
expect 0 "$Q" list s.qdb
same "list" "Alpha beta gamma" "$(tr '\n' ' ' <out.txt | sed 's/ $//')"
expect 0 "$Q" list s.qdb --filter '<a>'
same "filtered list" "Alpha beta gamma" "$(tr '\n' ' ' <out.txt | sed 's/ $//')"
expect 0 "$Q" list s.qdb --filter '^g' --grep
same "grep list" "gamma" "$(cat out.txt)"
expect 0 "$Q" list s.qdb --filter 'zzz'
same "no match" "" "$(cat out.txt)"
expect 1 "$Q" get s.qdb delta
expect 0 "$Q" del s.qdb gamma
expect 1 "$Q" del s.qdb gamma
expect 0 "$Q" check s.qdb
expect 0 "$Q" admin-put s.qdb QF.1 '\x06.name'
expect 0 "$Q" admin-list s.qdb
same "admin-list" 'QF.1 = \x06.name' "$(cat out.txt)"
expect 0 "$Q" fields s.qdb
same "fields" "0 name type 6" "$(cat out.txt)"
expect 2 "$Q" get missing.qdb k
same "missing file message" "Could not find the file missing.qdb" "$(cat err.txt)"
[ -f missing.qdb ] && { echo "FAIL: reading created a file"; failures=$((failures + 1)); }

# Password: written with one, opened without or with another.
expect 0 "$Q" create p.qdb --password secret
same "password mark" "QPW" "$(dd if=p.qdb bs=1 skip=4 count=3 2>/dev/null)"
expect 0 "$Q" put p.qdb k --in in.bin --password secret
expect 2 "$Q" get p.qdb k --password wrong
same "password message" "The password you have provided is invalid" "$(cat err.txt)"
expect 2 "$Q" check p.qdb --password wrong
expect 0 "$Q" get p.qdb k --password secret
cmp -s out.txt in.bin || { echo "FAIL: password get"; failures=$((failures + 1)); }

# Damaged files: check says invalid (1), never crashes.
head -c 30 s.qdb >cut.qdb
expect 1 "$Q" check cut.qdb
same "invalid message" "The file $PWD/cut.qdb is not a valid QDB file" "$(cat err.txt)"

if [ $failures -eq 0 ]; then echo "qdb commands: all passed"; exit 0; fi
echo "qdb commands: $failures failed"
exit 1
