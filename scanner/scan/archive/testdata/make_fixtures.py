#!/usr/bin/env python3
"""Makes the archive scan's test archives in OUTDIR with the real tools (zip, 7z, arj, gcab) and,
for what no tool makes (hostile names, bombs, stored RAR 4, ACE headers), small writers of our own.

    make_fixtures.py OUTDIR SAMPLES_TREE

OUTDIR/files holds the originals; every archive lies directly in OUTDIR. Deterministic content.
OUTDIR/samples holds archives of the sample tree's made-up trojans, for the console scanner
with the sample definitions.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

out = os.path.abspath(sys.argv[1])
files = os.path.join(out, "files")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(files)


def text(seed, size, head=b""):
    """Compressible text: words from a small vocabulary, so that every ARJ method really packs."""
    rnd = random.Random(seed)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9)))
             for _ in range(400)]
    data = bytearray(head)
    while len(data) < size:
        data += rnd.choice(words) + (b"\r\n" if rnd.random() < 0.1 else b" ")
    return bytes(data[:size])


def binaryish(seed, size):
    """Bytes of every value with repeats: long matches, far distances, all literals."""
    rnd = random.Random(seed)
    data = bytearray()
    while len(data) < size:
        if data and rnd.random() < 0.6:
            start = rnd.randrange(max(1, len(data) - 60000), len(data))
            data += data[start:start + rnd.randint(3, 300)]
        else:
            data += bytes(rnd.randrange(256) for _ in range(rnd.randint(1, 40)))
    return bytes(data[:size])


originals = {
    "alpha.exe": text(1, 40000, b"MZ made-up test trojan alpha\r\n"),
    "beta.dll": text(2, 60000, b"MZ made-up test trojan beta\r\n"),
    "gamma.txt": text(3, 30000, b"MZ made-up test trojan gamma, named like a text\r\n"),
    "readme.txt": text(4, 5000, b"Just a text.\r\n"),
    "big.bin": binaryish(5, 300000),
    "empty.exe": b"",
}
names = list(originals)
for name, data in originals.items():
    with open(os.path.join(files, name), "wb") as f:
        f.write(data)


def run(*args, cwd=files):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def path(name):
    return os.path.join(out, name)


# A program stub: MZ and bytes that hold no archive signature.
stub = b"MZ" + bytes(random.Random(9).randrange(1, 0x5f) for _ in range(8190))


def sfx(archive, name):
    with open(path(name), "wb") as f, open(path(archive), "rb") as a:
        f.write(stub + a.read())


# ZIP by the real tools.
run("zip", "-q", "-0", "-X", path("zip-stored.zip"), *names)
run("zip", "-q", "-9", "-X", path("zip-deflate.zip"), *names)
run("zip", "-q", "-X", "-P", "secret", path("zip-encrypted.zip"), *names)
run("7z", "a", "-tzip", "-mx=9", path("zip-7z.zip"), *names)
sfx("zip-deflate.zip", "zip-sfx.exe")
run("zip", "-q", "-9", "-X", path("zip-gamma.zip"), "gamma.txt", "readme.txt")
# The same members once more, the trojans under other folders: duplicates of base names.
run("zip", "-q", "-9", "-X", path("zip-folders.zip"), *names)
os.makedirs(os.path.join(files, "sub"))
shutil.copy(os.path.join(files, "readme.txt"), os.path.join(files, "sub", "alpha.exe"))
run("zip", "-q", "-9", "-X", path("zip-duplicate.zip"), "alpha.exe", "sub/alpha.exe")
shutil.rmtree(os.path.join(files, "sub"))

# Hostile member names, each member with its own content ("MZ hostile N").
hostile = ["../x1.exe", "C:\\x2.exe", "\\\\server\\share\\x3.exe", "CON", "con.exe", "NUL.txt",
           "com1.exe", "LPT9", "a" * 296 + ".exe", "/abs/x4.exe", ".", "..", "", "sub/../../x5.exe",
           "C:x6.exe", "x7.exe:stream", "x8.exe.", "x9.exe ", "aux .exe", "ok.exe"]
with zipfile.ZipFile(path("zip-hostile.zip"), "w") as z:
    for i, n in enumerate(hostile):
        info = zipfile.ZipInfo("placeholder%d" % i)
        info.filename = n  # as stored, unchecked
        z.writestr(info, b"MZ hostile %d" % i)

# A bomb: one deflated member of 256 MB of zeros, listed 40 times in the central directory.
comp = zlib.compressobj(9, zlib.DEFLATED, -15)
zeros = bytes(1 << 20)
body = b"".join(comp.compress(zeros) for _ in range(256)) + comp.flush()
usize = 256 << 20
crc = 0
for _ in range(256):
    crc = zlib.crc32(zeros, crc)
local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 8, 0, 0, crc, len(body), usize, 9, 0) + b"bomb0.exe"
central = b""
for i in range(40):
    n = b"bomb%d.exe" % i
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(body),
                           usize, len(n), 0, 0, 0, 0, 0, 0) + n
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 40, 40, len(central), len(local) + len(body), 0)
with open(path("zip-bomb.zip"), "wb") as f:
    f.write(local + body + central + end)

# ZIP64 fields: a member whose sizes overflowed; refused.
with open(path("zip-deflate.zip"), "rb") as f:
    z64 = bytearray(f.read())
at = z64.find(b"PK\x01\x02")
z64[at + 20:at + 28] = b"\xff" * 8
with open(path("zip-zip64.zip"), "wb") as f:
    f.write(z64)
with zipfile.ZipFile(path("zip-empty.zip"), "w"):
    pass

# ARJ by the real tool, every method; data that does not pack is stored whatever the method.
for m in range(5):
    run("arj", "a", "-y", "-e", "-m%d" % m, path("arj-m%d.arj" % m), *names)
run("arj", "a", "-y", "-e", "-m1", "-gsecret", path("arj-garbled.arj"), *names)
sfx("arj-m1.arj", "arj-sfx.exe")
run("arj", "a", "-y", "-e", "-m1", "-v60K", path("arj-volume.arj"), "big.bin", "alpha.exe")


def arj_header(basic):
    return b"\x60\xea" + struct.pack("<H", len(basic)) + basic + struct.pack(
        "<I", zlib.crc32(basic)) + b"\x00\x00"


def arj_stored(entries):
    main = struct.pack("<BBBBBBBBIIIIHHBB", 30, 11, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    data = arj_header(main + b"hand.arj\x00\x00")
    for name, body in entries:
        local = struct.pack("<BBBBBBBBIIIIHHBB", 30, 11, 1, 0, 0, 0, 0, 0, 0, len(body), len(body),
                            zlib.crc32(body), 0, 0x20, 0, 0)
        data += arj_header(local + name.encode("latin-1") + b"\x00\x00") + body
    return data + b"\x60\xea\x00\x00"


with open(path("arj-hostile.arj"), "wb") as f:
    f.write(arj_stored([(n, b"MZ hostile %d" % i) for i, n in enumerate(hostile) if len(n) < 2000]))

# One large member, for stopping inside it.
with open(os.path.join(out, "large.exe"), "wb") as f:
    f.write(text(6, 3 << 20, b"MZ large\r\n"))
run("zip", "-q", "-j", "-X", path("zip-large.zip"), path("large.exe"), cwd=out)
run("arj", "a", "-y", "-e", "-m1", path("arj-large.arj"), "large.exe", cwd=out)
os.remove(os.path.join(out, "large.exe"))

# Cabinets by gcab: stored and MSZIP.
run("gcab", "-c", "-n", path("cab-none.cab"), *names)
run("gcab", "-c", "-z", "-n", path("cab-mszip.cab"), *names)


# RAR 4 with stored members: marker, archive header, file headers, end block.
def rar_block(kind, flags, body):
    head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head


def rar4_stored(entries):
    data = b"Rar!\x1a\x07\x00" + rar_block(0x73, 0, b"\x00" * 6)
    for name, body in entries:
        n = name.encode("latin-1")
        fields = struct.pack("<IIBIIBBHI", len(body), len(body), 2, zlib.crc32(body), 0x21210000,
                             20, 0x30, len(n), 0x20) + n
        data += rar_block(0x74, 0x8000, fields) + body
    return data + rar_block(0x7B, 0x4000, b"")


with open(path("rar-stored.rar"), "wb") as f:
    f.write(rar4_stored([(n, originals[n]) for n in names]))
sfx("rar-stored.rar", "rar-sfx.exe")
with open(path("rar-hostile.rar"), "wb") as f:
    f.write(rar4_stored([(n, b"MZ hostile %d" % i) for i, n in enumerate(hostile) if 0 < len(n) < 2000]))

# Ways a trojan was once hidden from the scan, as RAR 4 and cabinets (ZIP and ARJ ones are
# written by the tests themselves): a name that cannot be used on disk, one name repeated, and
# many members with the trojan last.
hiding_names = ["CON.exe", "aux.exe", "LPT1.exe", "CONIN$.exe", "x.exe:evil.exe", "C:x.exe",
                "x?.exe", "*.exe", "\x01.exe", "a" * 300 + ".exe", "b" * 240 + ".exe"]
alpha = originals["alpha.exe"]
for i, n in enumerate(hiding_names):
    with open(path("hide-name%d.rar" % i), "wb") as f:
        f.write(rar4_stored([(n, alpha)]))
with open(path("hide-repeat.rar"), "wb") as f:
    f.write(rar4_stored([("a.exe", b"MZ junk %d" % i) for i in range(100)] + [("a.exe", alpha)]))
with open(path("hide-many.rar"), "wb") as f:
    f.write(rar4_stored([("m%05d.exe" % i, b"MZ%d" % i) for i in range(30000)] + [("last.exe", alpha)]))
cabwork = os.path.join(out, "cabwork")
for i, n in enumerate(hiding_names):
    if len(n) > 255:
        continue  # no such file here to put in a cabinet
    d = os.path.join(cabwork, "n%d" % i)
    os.makedirs(d)
    with open(os.path.join(d, n), "wb") as f:
        f.write(alpha)
    run("gcab", "-c", "-n", path("hide-name%d.cab" % i), "./" + n, cwd=d)
d = os.path.join(cabwork, "repeat")
for i in range(101):
    os.makedirs(os.path.join(d, "d%03d" % i))
    with open(os.path.join(d, "d%03d" % i, "a.exe"), "wb") as f:
        f.write(alpha if i == 100 else b"MZ junk %d" % i)
run("gcab", "-c", path("hide-repeat.cab"), *["d%03d/a.exe" % i for i in range(101)], cwd=d)
d = os.path.join(cabwork, "many")
os.makedirs(d)
many = []
for i in range(30001):
    many.append("m%05d.exe" % i)
    with open(os.path.join(d, many[-1]), "wb") as f:
        f.write(alpha if i == 30000 else b"MZ%d" % i)
with open(os.path.join(d, "list"), "w") as f:
    f.write("\n".join(many))
subprocess.run("xargs gcab -c -n %s < list" % path("hide-many.cab"), shell=True, cwd=d, check=True)
shutil.rmtree(cabwork)

# ZIP members packed by 7z with the methods a user meets besides deflate.
for method in ["Deflate64", "BZip2", "LZMA", "PPMd"]:
    run("7z", "a", "-tzip", "-mm=" + method, path("zip-%s.zip" % method.lower()), *names)
# Members of several sizes for the decoder tests: more than one 100 KB bzip2 block, more than
# a 64 KB LZMA dictionary or the 64 KB Deflate64 window, long runs of one byte.
sizes = os.path.join(out, "sizes")
os.makedirs(sizes, exist_ok=True)
sized = {
    "s100.txt": b"MZ" + b"ab" * 49,
    "s5000.txt": text(6, 5000, b"MZ a line of a small member\r\n"),
    "s350k.bin": binaryish(7, 350000),
    "runs.bin": b"".join(bytes([i % 7]) * (i * 37 % 3000) for i in range(300)),
}
for name, data in sized.items():
    with open(os.path.join(sizes, name), "wb") as f:
        f.write(data)
run("7z", "a", "-tzip", "-mm=LZMA", "-md=64k", path("zip-lzma-sizes.zip"), *sized, cwd=sizes)
run("7z", "a", "-tzip", "-mm=BZip2", "-md=100k", path("zip-bzip2-sizes.zip"), *sized, cwd=sizes)
run("7z", "a", "-tzip", "-mm=Deflate64", path("zip-deflate64-sizes.zip"), *sized, cwd=sizes)

# ACE: only the main header's signature (no tool or library makes ACE archives here).
ace = struct.pack("<HHBH", 0, 31, 0, 0) + b"**ACE**" + bytes(24)
with open(path("ace-header.ace"), "wb") as f:
    f.write(ace)
with open(path("ace-sfx.exe"), "wb") as f:
    f.write(stub + ace)
# Behind the same header, members in the test stand-in library's own layout (see
# unace_standin_win.cpp): only our side of the library's interface is real.
standin = [("alpha.exe", 0, originals["alpha.exe"]), ("readme.txt", 0, originals["readme.txt"]),
           ("..\\evil.exe", 0, b"MZ hostile ace"), ("C:\\boot.exe", 0, b"MZ hostile ace"),
           ("dir\\beta.dll", 0, originals["beta.dll"]), ("locked.exe", 1, originals["alpha.exe"]),
           ("big.bin", 0, originals["big.bin"])]
with open(path("ace-standin.ace"), "wb") as f:
    f.write(ace)
    for name, flags, body in standin:
        n = name.encode("latin-1")
        f.write(struct.pack("<H", len(n)) + n + struct.pack("<BI", flags, len(body)) + body)

# The sample tree's made-up trojans, packed, for the console scanner and the sample definitions.
tree = os.path.abspath(sys.argv[2])
samples = os.path.join(out, "samples")
os.makedirs(samples)
run("zip", "-q", "-j", "-X", os.path.join(samples, "games.zip"),
    os.path.join(tree, "games", "solitaire.exe"), os.path.join(tree, "readme.txt"))
run("arj", "a", "-y", "-e", os.path.join(samples, "downloads.arj"),
    os.path.join(tree, "downloads", "FREEPICS.EXE"), os.path.join(tree, "readme.txt"))
with open(os.path.join(samples, "notes.txt"), "wb") as f:
    f.write(b"not an archive\r\n")
