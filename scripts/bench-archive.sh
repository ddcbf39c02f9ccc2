#!/usr/bin/env bash
# Archive scan speed, printed as figures (no pass or fail):
#   1. a tree of 200 ZIP archives (50 members each, mixed sizes, about 300 MB unpacked) scanned
#      by `tarnexscan --archives`, beside `unzip -qq -o -d` of the same archives to a temporary
#      folder followed by `tarnexscan` of that folder; both times and their ratio;
#   2. ARJ decoding: `tarnexscan --archives` of an ARJ archive (method 1, about 60 MB unpacked)
#      beside `arj e` of it;
#   3. hostile archives, generated in WORKDIR/hostile (kept for the next run, never committed):
#      each scanned
#      by `tarnexscan`, with its time, peak memory, what the scan said (the trojan found, a
#      problem "archive not fully examined", or nothing) and the stop delay (Ctrl-C sent 0.3 s in,
#      seconds until the program ended); natively, and under Wine (the win64 build's
#      tarnexscan.exe in build/wine/nt) when that build and prefix exist. Under Wine each input is
#      also scanned by tarnex.exe with "Scan inside compressed files" on (scan_stop_bench.exe):
#      "window /x" is the whole silent run `tarnex.exe /x FILE` (start-up included), "Stop" the
#      seconds from pressing Stop in the scan window of `tarnex.exe FILE`, 0.3 s after its archive
#      line first names a member, to "&Close" ("-" when the scan had ended by then).
# Usage: scripts/bench-archive.sh [WORKDIR [hostile]]   (default: $TMPDIR/tarnex-bench-archive;
# the generated archives of 1 and 2 are kept there for the next run; "hostile" runs the third
# alone). Uses build/native (built if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${1:-${TMPDIR:-/tmp}/tarnex-bench-archive}
[ -x build/native/bin/tarnexscan ] || bash scripts/build.sh native >/dev/null
scan=$root/build/native/bin/tarnexscan
db=$root/build/native/bin/tarnex.cdb
mkdir -p "$work"
now() { date +%s.%N; }
secs() { python3 -c "print('%.2f' % ($2 - $1))"; }

if [ "${2:-all}" != hostile ]; then
if [ ! -f "$work/.made" ]; then
  echo "== making 200 ZIP archives and one ARJ archive in $work"
  rm -rf "$work/zips" "$work/arj" && mkdir -p "$work/zips" "$work/arj"
  python3 - "$work" <<'PY'
import os, random, subprocess, sys
work = sys.argv[1]
rnd = random.Random(7)
# A pool of data that packs about 3:1, sliced at random places for every member.
words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(rnd.randint(2, 10)))
         for _ in range(3000)]
pool = bytearray()
while len(pool) < 8 << 20:
    pool += rnd.choice(words) + (b"\r\n" if rnd.random() < 0.08 else b" ")
    if rnd.random() < 0.01:
        pool += bytes(rnd.randrange(256) for _ in range(rnd.randint(50, 400)))
pool = bytes(pool)
exts = [".exe", ".dll", ".sys", ".ocx", ".bin", ".scr", ".drv", ".cpl", ".ini", ".htm"]
members = os.path.join(work, "members")
os.makedirs(members, exist_ok=True)
total = 0
for a in range(200):
    names = []
    for m in range(50):
        # Mixed sizes: mostly small, some large; about 30 KB on average.
        size = int(rnd.choice([2, 4, 8, 16, 24, 32, 48, 64, 96, 160]) * 1024 * rnd.uniform(0.33, 1.0))
        start = rnd.randrange(0, len(pool) - size)
        name = "m%02d%s" % (m, rnd.choice(exts))
        with open(os.path.join(members, name), "wb") as f:
            f.write(b"MZ" + pool[start:start + size - 2])
        names.append(name)
        total += size
    subprocess.run(["zip", "-q", "-X", os.path.join(work, "zips", "a%03d.zip" % a)] + names,
                   cwd=members, check=True)
    for n in names:
        os.remove(os.path.join(members, n))
# The ARJ archive: 20 members of 3 MB each.
for m in range(20):
    start = rnd.randrange(0, len(pool) - (3 << 20))
    with open(os.path.join(members, "big%02d.exe" % m), "wb") as f:
        f.write(b"MZ" + pool[start:start + (3 << 20) - 2])
subprocess.run("arj a -y -e -m1 ../arj/big.arj big*.exe", shell=True, cwd=members, check=True,
               stdout=subprocess.DEVNULL)
for n in os.listdir(members):
    os.remove(os.path.join(members, n))
print("unpacked ZIP members: %.0f MB" % (total / 1e6))
PY
  touch "$work/.made"
fi

echo "== ZIP: $(ls "$work/zips" | wc -l) archives, $(du -sm "$work/zips" | cut -f1) MB packed"
export TMPDIR=$work
t0=$(now)
"$scan" --archives -q --db "$db" "$work/zips" >/dev/null || true
t1=$(now)
rm -rf "$work/out" && mkdir "$work/out"
for z in "$work/zips"/*.zip; do unzip -qq -o -d "$work/out/$(basename "$z" .zip)" "$z"; done
"$scan" -q --db "$db" "$work/out" >/dev/null || true
t2=$(now)
rm -rf "$work/out"
ours=$(secs "$t0" "$t1")
pipeline=$(secs "$t1" "$t2")
echo "tarnexscan --archives:          ${ours} s"
echo "unzip -qq -o -d, then tarnexscan: ${pipeline} s"
echo "ratio (ours / pipeline):        $(python3 -c "print('%.2f' % ($ours / $pipeline))")"

echo "== ARJ: big.arj, $(du -m "$work/arj/big.arj" | cut -f1) MB packed, method 1"
t0=$(now)
"$scan" -q --db "$db" "$work/arj/big.arj" >/dev/null || true
t1=$(now)
rm -rf "$work/arjout" && mkdir "$work/arjout"
(cd "$work/arjout" && arj e -y "$work/arj/big.arj" >/dev/null)
t2=$(now)
rm -rf "$work/arjout"
ours=$(secs "$t0" "$t1")
theirs=$(secs "$t1" "$t2")
echo "tarnexscan (ARJ unpack + scan): ${ours} s"
echo "arj e:                          ${theirs} s"
echo "ratio (ours / arj e):           $(python3 -c "print('%.2f' % ($ours / $theirs))")"
fi

echo "== hostile archives (generated in $work/hostile)"
if [ ! -f "$work/hostile/.made" ]; then
rm -rf "$work/hostile" && mkdir -p "$work/hostile"
python3 - "$work/hostile" "$root/samples/tree/games/solitaire.exe" <<'PY'
import os, struct, sys, zipfile, zlib
out, trojan = sys.argv[1], open(sys.argv[2], "rb").read()

def zip_stored(path, members, central_only=None):
    """Members stored; central_only: (count, name) extra central entries all pointing at the
    first local header, as an attacker writes them."""
    body, central = b"", b""
    for name, data in members:
        n = name.encode("latin-1")
        crc = zlib.crc32(data)
        fields = struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, 0, crc, len(data), len(data), len(n), 0)
        central += struct.pack("<IH", 0x02014b50, 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, len(body)) + n
        body += struct.pack("<I", 0x04034b50) + fields + n + data
    if central_only:
        count, name = central_only
        n = name.encode()
        data = members[0][1]
        fields = struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, 0, zlib.crc32(data), len(data), len(data), len(n), 0)
        entry = struct.pack("<IH", 0x02014b50, 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, 0) + n
        central += entry * count
    entries = len(members) + (central_only[0] if central_only else 0)
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, entries & 0xFFFF, entries & 0xFFFF,
                      len(central), len(body), 0)
    with open(os.path.join(out, path), "wb") as f:
        f.write(body + central + end)

def arj_stored(path, members):
    def header(basic):
        return b"\x60\xea" + struct.pack("<H", len(basic)) + basic + struct.pack("<I", zlib.crc32(basic)) + b"\0\0"
    main = struct.pack("<BBBBBBBBIIIIHHBB", 30, 11, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    data = [header(main + b"h.arj\0\0")]
    for name, body in members:
        local = struct.pack("<BBBBBBBBIIIIHHBB", 30, 11, 1, 0, 0, 0, 0, 0, 0, len(body), len(body),
                            zlib.crc32(body), 0, 0x20, 0, 0)
        data.append(header(local + name.encode("latin-1") + b"\0\0") + body)
    with open(os.path.join(out, path), "wb") as f:
        f.write(b"".join(data) + b"\x60\xea\0\0")

def rar_stored(path, members):
    def block(kind, flags, body):
        head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
        return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head
    data = [b"Rar!\x1a\x07\x00" + block(0x73, 0, b"\0" * 6)]
    for name, body in members:
        n = name.encode("latin-1")
        data.append(block(0x74, 0x8000, struct.pack("<IIBIIBBHI", len(body), len(body), 2,
                    zlib.crc32(body), 0x21210000, 20, 0x30, len(n), 0x20) + n) + body)
    with open(os.path.join(out, path), "wb") as f:
        f.write(b"".join(data) + block(0x7B, 0x4000, b""))

repeat = [("a.exe", b"MZ junk %d" % i) for i in range(100)] + [("a.exe", trojan)]
zip_stored("repeat-100.zip", repeat)
many = [("m%05d.exe" % i, b"MZ%d" % i) for i in range(30000)] + [("last.exe", trojan)]
zip_stored("many-30001.zip", many)
arj_stored("many-30001.arj", many)
rar_stored("many-30001.rar", many)
names = ["CON.exe", "aux.exe", "LPT1.exe", "CONIN$.exe", "x.exe:evil.exe", "C:x.exe", "x?.exe",
         "*.exe", "\x01.exe", "a" * 300 + ".exe"]
for i, n in enumerate(names):
    zip_stored("name-%d.zip" % i, [(n, trojan)])
with zipfile.ZipFile(os.path.join(out, "large-9x60MB.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    zeros = bytes(60 << 20)
    for i in range(9):
        z.writestr("big%d.exe" % i, zeros)
    z.writestr("last.exe", trojan)
zip_stored("cd-200000-a.exe.zip", [("a.exe", b"MZ tiny")], (199999, "a.exe"))
zip_stored("cd-1000000-a.exe.zip", [("a.exe", b"MZ tiny")], (999999, "a.exe"))
# Empty local headers and no central directory: 300 MB.
with open(os.path.join(out, "locals-300MB.zip"), "wb") as f:
    head = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    chunk = head * (1 << 15)
    for _ in range((300 << 20) // len(chunk)):
        f.write(chunk)
with open(os.path.join(out, "sfx-60EA-1MB.exe"), "wb") as f:
    f.write(b"MZ" + b"\x60\xea" * (1 << 19))
PY
touch "$work/hostile/.made"
fi

# One row: time, peak memory, what was said, and the stop delay. $1: label, then the command.
row() {
  local label=$1; shift
  local res=$work/hostile/.res err=$work/hostile/.err
  /usr/bin/time -f "%e %M" -o "$res" "$@" >"$err.out" 2>"$err" || true
  read -r t kb < <(tail -n 1 "$res")
  local said=nothing
  grep -q "FOUND" "$err.out" && said=found
  grep -q "not fully examined" "$err" && said="$said+problem"
  grep -q "archive not examined" "$err" && said="$said+not-examined"
  # Stop: Ctrl-C 0.3 s in; the program must end soon after.
  "$@" >/dev/null 2>&1 &
  local pid=$! t0
  sleep 0.3
  t0=$(now)
  kill -INT $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  local stop
  stop=$(secs "$t0" "$(now)")
  printf "%-28s %7.2f s %7.1f MB  %-22s stop %5s s%s\n" "$label" "$t" "$(python3 -c "print($kb/1024)")" "$said" "$stop" "$extra"
}
extra=
printf "%-28s %9s %10s  %-22s %s\n" "input" "time" "peak" "said" "stop delay"
for f in "$work/hostile"/*; do
  case $f in *.rar) continue ;; esac
  row "$(basename "$f")" "$scan" -q --db "$db" "$f"
done

winexe=$root/build/win64/bin/tarnexscan.exe
if [ -f build/win64/build.ninja ] && [ -f "$root/build/wine/nt/.suite-ready" ]; then
  cmake --build build/win64 --target tarnexscan tarnex scan_stop_bench sample_definitions >/dev/null
  source scripts/wine-env.sh
  # (called in a list: a server already running makes one of its steps fail, harmlessly)
  wine_env_start >/dev/null || true
  trap wine_env_stop EXIT
  # The window's program runs from a folder of its own, where it leaves its logs.
  prog=$work/hostile-prog
  rm -rf "$prog" && mkdir -p "$prog"
  cp build/win64/bin/tarnex.exe build/win64/bin/tarnex.cdb "$prog/"
  # The test build's unrar.dll (made by the archive_unrar_dll test), when there, beside both.
  [ -f build/win64/bin/unrar.dll ] && cp build/win64/bin/unrar.dll "$prog/"
  echo "== hostile archives under Wine (nt prefix; time and stop include Wine's start, peak is Wine's loader)"
  printf "%-28s %9s %10s  %-22s %-12s %10s %8s\n" "input" "time" "peak" "said" "stop delay" "window /x" "Stop"
  windb="Z:$root/build/win64/bin/tarnex.cdb"
  for f in "$work/hostile"/*; do
    w=$(WINEPREFIX="$root/build/wine/nt" "$root/harness/winerun" build/win64/bin/scan_stop_bench.exe \
        "Z:${prog//\//\\}" "Z:${f//\//\\}" 2>/dev/null | tr -d '\r' || true)
    silent=$(sed -n 's/^silent //p' <<<"$w")
    stopped=$(sed -n 's/^stop //p' <<<"$w")
    [ "$stopped" = ended-before-stop ] && stopped=-
    extra=$(printf "   %7s s %6s s" "${silent:-?}" "${stopped:-?}")
    row "$(basename "$f")" env WINEPREFIX="$root/build/wine/nt" "$root/harness/winerun" "$winexe" -q --db "$windb" "Z:${f//\//\\}"
  done
  extra=
fi
