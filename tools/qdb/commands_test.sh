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

# The everyday options: usage on stdout for --help, name and version, usage on stderr otherwise.
expect 0 "$Q" --help
grep -q '^usage: qdb' out.txt || { echo "FAIL: --help printed no usage"; failures=$((failures + 1)); }
same "--help stderr" "" "$(cat err.txt)"
expect 0 "$Q" --version
same "--version" "qdb 3.1 (build 3145)" "$(cat out.txt)"
expect 2 "$Q" --bogus
grep -q '^usage: qdb' err.txt || { echo "FAIL: unknown option printed no usage"; failures=$((failures + 1)); }
same "unknown option stdout" "" "$(cat out.txt)"

# A name without extension is the store's FILE.QDB for every command.
expect 0 "$Q" create plain
same "created under" "yes" "$([ -f plain.QDB ] && echo yes)"
printf 'v' | "$Q" put plain k || { echo "FAIL: put plain"; failures=$((failures + 1)); }
expect 0 "$Q" list plain
same "list plain" "k" "$(cat out.txt)"
expect 0 "$Q" get plain k
same "get plain" "v" "$(cat out.txt)"
expect 2 "$Q" create plain
same "second create" "plain.QDB already exists" "$(cat err.txt)"
cp p.qdb p.before
expect 2 "$Q" create p.qdb --password other
cmp -s p.qdb p.before || { echo "FAIL: create rewrote an existing store"; failures=$((failures + 1)); }
expect 2 "$Q" list nothing
same "missing plain" "Could not find the file nothing.QDB" "$(cat err.txt)"
[ -e nothing.QDB ] || [ -e nothing ] && { echo "FAIL: a reading command created a file"; failures=$((failures + 1)); }

# The store's file changes while put waits for its input: the item goes to 1.s.qdb, and qdb says
# so. The feed is a pipe that qdb opens only after it has opened the store.
mkfifo feed
"$Q" put s.qdb late --in feed >out.txt 2>err.txt &
pid=$!
exec 3>feed
touch -d '2001-02-03 04:05:06' s.qdb
printf 'late' >&3
exec 3>&-
wait $pid
same "saved elsewhere status" 1 "$?"
same "saved elsewhere message" "$PWD/s.qdb changed while it was open; the store was saved to $PWD/1.s.qdb" "$(cat err.txt)"
expect 0 "$Q" get 1.s.qdb late
same "item in the other file" "late" "$(cat out.txt)"
expect 1 "$Q" get s.qdb late

# Out of memory: one line, exit 2, and no work file left in the temporary folder. (Skipped where
# the program cannot start under a memory limit at all, as with the address sanitizer.)
mkdir -p work
if (ulimit -v 262144 && exec "$Q" --version) >/dev/null 2>&1; then
  head -c 600000000 /dev/zero | (ulimit -v 262144; TMPDIR=$PWD/work exec "$Q" put s.qdb huge) >out.txt 2>err.txt
  same "out of memory status" 2 "$?"
  same "out of memory message" "qdb: out of memory" "$(cat err.txt)"
  same "work files left" "" "$(ls work)"
fi

if [ $failures -eq 0 ]; then echo "qdb commands: all passed"; exit 0; fi
echo "qdb commands: $failures failed"
exit 1
