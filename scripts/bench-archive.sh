#!/usr/bin/env bash
# Archive scan speed, printed as figures (no pass or fail):
#   1. a tree of 200 ZIP archives (50 members each, mixed sizes, about 300 MB unpacked) scanned
#      by `tarnexscan --archives`, beside `unzip -qq -o -d` of the same archives to a temporary
#      folder followed by `tarnexscan` of that folder; both times and their ratio;
#   2. ARJ decoding: `tarnexscan --archives` of an ARJ archive (method 1, about 60 MB unpacked)
#      beside `arj e` of it.
# Usage: scripts/bench-archive.sh [WORKDIR]   (default: $TMPDIR/tarnex-bench-archive; the
# generated archives are kept there for the next run). Uses build/native (built if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${1:-${TMPDIR:-/tmp}/tarnex-bench-archive}
[ -x build/native/bin/tarnexscan ] || bash scripts/build.sh native >/dev/null
scan=$root/build/native/bin/tarnexscan
db=$root/build/native/bin/tarnex.cdb
mkdir -p "$work"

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

now() { date +%s.%N; }
secs() { python3 -c "print('%.2f' % ($2 - $1))"; }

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
