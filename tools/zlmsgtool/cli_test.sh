#!/usr/bin/env bash
# zlmsgtool end to end: build from text, dump back, show as a reader, and the exit codes.
# Usage: cli_test.sh "ZLMSGTOOL [RUNNER WORDS]" WORKDIR  (the Windows build runs as "winerun x.exe")
set -u
read -ra tool <<<"$1"
dir=$2
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 2
export TZ=UTC
fails=0
# Runs the tool: its output (standard output and error, CRs of a Windows console removed) in
# $out, its exit code in $code.
run() {
  out=$("${tool[@]}" "$@" 2>&1)
  code=$?
  out=${out//$'\r'/}
}
check() { # what expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf '%q' "$2")"; echo "  actual:   $(printf '%q' "$3")"
    fails=$((fails + 1))
  else
    echo "ok   $1"
  fi
}

printf '%s\r\n' \
  '; a tips message' \
  'MSGHEADER.MSGID=17' \
  'MSGHEADER.SUBJECT=Back up before you clean' \
  'MSGHEADER.MSGPRI=hig' \
  'MSGHEADER.ALERTBEFORE=5' \
  'MSGHEADER.DELETEAFTER=10' \
  'MSGHEADER.EXPIRATIONDATE=20000630000000000' \
  'MSGHEADER.FLAGS=0x000000FF' \
  'CONTLIST.CONTENT.1.CONTNAME=body' \
  'CONTLIST.CONTENT.1.CONTUSAGE=MESSAGE BODY' \
  'CONTLIST.CONTENT.1.TEXT=Keep a copy.' \
  'CONTLIST.CONTENT.2.CONTNAME=l2' \
  'CONTLIST.CONTENT.2.CONTUSAGE=FOOTER URL' \
  'CONTLIST.CONTENT.2.SEQUENCE=2' \
  'CONTLIST.CONTENT.2.DISPLAYTITLE=Second' \
  'CONTLIST.CONTENT.2.EXTINFOOBJ.URL=http://example.com/two' \
  'CONTLIST.CONTENT.3.CONTNAME=l1' \
  'CONTLIST.CONTENT.3.CONTUSAGE=FOOTER URL' \
  'CONTLIST.CONTENT.3.SEQUENCE=1' \
  'CONTLIST.CONTENT.3.DISPLAYTITLE=First' \
  'CONTLIST.CONTENT.3.EXTINFOOBJ.URL=http://example.com/one' >tip.txt
msg=20001231235959123.ZLTIP
run build tip.txt -o $msg; check "build exits 0" 0 $code
check "binary form starts with the magic" "58b31d03" "$(head -c 4 $msg | od -An -tx1 | tr -d ' \n')"
"${tool[@]}" dump $msg >dump.txt; check "dump exits 0" 0 $?
# Values of a key come before its subkeys, as the tree is written.
check "dump gives back the text without the comment" "$(tail -n +2 tip.txt)" "$(cat dump.txt)"
run build dump.txt -o again.ZLTIP
check "build of the dump is the same file" "$(od -An -tx1 $msg)" "$(od -An -tx1 again.ZLTIP)"

expected_show="Kind:     tips and tricks
Id:       17
Priority: high
Date:     2000-12-31 23:59:59.123
Expires:  2000-06-30 (alert from 2000-06-25, deleted from 2000-07-10)
Alert:    alert due (on 2000-06-25)

Back up before you clean

Keep a copy.


First

http://example.com/one


Second

http://example.com/two"
run show --today 2000-06-25 $msg; check "show" "$expected_show" "$out"
for c in "2000-06-24:none" "2000-07-09:alert due" "2000-07-10:alert due, delete due"; do
  run show --today "${c%%:*}" $msg
  check "alert state on ${c%%:*}" "Alert:    ${c#*:} (on ${c%%:*})" "$(grep '^Alert:' <<<"$out")"
done

printf 'MSGHEADER.MSGID=3\r\n' >nosubject.txt
run build nosubject.txt -o nosubject.ZLTIP
run show nosubject.ZLTIP; check "show without subject exits 1" 1 $code
check "show without subject says so" "zlmsgtool: nosubject.ZLTIP: not a message (it has no subject)" "$out"

printf 'not a message file' >junk.bin
run dump junk.bin; check "dump of a non-message exits 2" 2 $code
check "dump of a non-message says so" "zlmsgtool: junk.bin: not a message file (wrong signature)" "$out"
# A file that ends early is read as far as it goes, as the library reads it.
head -c 40 $msg >short.ZLTIP
run show short.ZLTIP; check "file cut inside its header exits 1 (no subject)" 1 $code
check "file cut inside its header" "zlmsgtool: warning: short.ZLTIP: the file ends inside a record; its complete records are read
zlmsgtool: short.ZLTIP: not a message (it has no subject)" "$out"
head -c $(($(wc -c <$msg) - 4)) $msg >nocount.ZLTIP
run show nocount.ZLTIP; check "file without its last subkey count shows" 0 $code
check "file without its last subkey count keeps its subject" "Id:       17" "$(grep '^Id:' <<<"$out")"
run dump missing.ZLTIP; check "missing file exits 2" 2 $code
check "missing file message" "zlmsgtool: missing.ZLTIP: cannot open the file" "$out"

printf 'A=1\r\nB=2' >unterminated.txt
run build unterminated.txt -o u.ZLTIP; check "unterminated last line still builds" 0 $code
check "unterminated last line warns" \
  "zlmsgtool: warning: unterminated.txt: line 2 has no line break and is not read" "$out"
run dump u.ZLTIP; check "unterminated last line left out" "A=1" "$out"
{ printf 'A=1\r\nB='; head -c 1030 /dev/zero | tr '\0' x; printf '\r\n'; } >long.txt
run build long.txt -o l.ZLTIP; check "long line fails" 2 $code
check "long line message" \
  "zlmsgtool: long.txt: line 2 is 1024 bytes or longer; the format cannot hold it" "$out"
run frobnicate; check "unknown command exits 2" 2 $code
run show --today 2001-02-29 $msg; check "bad --today exits 2" 2 $code

[ $fails -eq 0 ] && echo "all passed" || echo "$fails failed"
exit $((fails > 0))
