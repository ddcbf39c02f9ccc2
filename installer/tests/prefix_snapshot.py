#!/usr/bin/env python3
"""The state of a Wine prefix as files and registry entries, and the difference of two states.

  prefix_snapshot.py take PREFIX OUT      (the prefix's server must be stopped: registry saved)
  prefix_snapshot.py diff BEFORE AFTER [--ignore FILE]
      prints each entry only in BEFORE ("-") or only in AFTER ("+"); exits 1 when any is left
      after the ignore list (one regular expression a line, '#' comments)
Entries: "file <path> <size> <sha1>", "dir <path>", "key <hive>\\<key>", "value <hive>\\<key> :: <line>".
"""
import hashlib
import os
import re
import sys

HIVES = {"system.reg": "HKLM", "user.reg": "HKCU", "userdef.reg": "HKU.Default"}


def registry_entries(prefix):
    for name, hive in HIVES.items():
        path = os.path.join(prefix, name)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        # A value may continue on the next line after a trailing backslash.
        text = re.sub(r"\\\n\s*", "", text)
        key = None
        for line in text.split("\n"):
            if line.startswith("["):
                # "[Key\\Path] 1234567890": the number is the key's last write time.
                key = hive + "\\" + line[1:line.rindex("]")].replace("\\\\", "\\")
                yield "key " + key
            elif key and line and not line.startswith(("#", ";", "WINE REGISTRY")):
                yield "value %s :: %s" % (key, line)


def file_entries(prefix):
    root = os.path.join(prefix, "drive_c")
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        rel = "" if rel == "." else rel + "/"
        for d in dirnames:
            if os.path.islink(os.path.join(dirpath, d)):
                yield "link %s%s" % (rel, d)
            else:
                yield "dir %s%s" % (rel, d)
        for fn in filenames:
            full = os.path.join(dirpath, fn)
            if os.path.islink(full):
                yield "link %s%s" % (rel, fn)
                continue
            h = hashlib.sha1()
            with open(full, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    h.update(block)
            yield "file %s%s %d %s" % (rel, fn, os.path.getsize(full), h.hexdigest())


def take(prefix, out):
    entries = sorted(set(registry_entries(prefix)) | set(file_entries(prefix)))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(entries) + "\n")


def load(path):
    with open(path, encoding="utf-8") as f:
        return set(line.rstrip("\n") for line in f if line.strip())


def diff(before, after, ignore_file=None):
    patterns = []
    if ignore_file:
        with open(ignore_file, encoding="utf-8") as f:
            patterns = [re.compile(l.strip()) for l in f if l.strip() and not l.startswith("#")]
    a, b = load(before), load(after)
    left = 0
    for sign, entries in (("-", sorted(a - b)), ("+", sorted(b - a))):
        for e in entries:
            ignored = any(p.search(e) for p in patterns)
            if not ignored:
                left += 1
            print("%s %s%s" % (sign, "(ignored) " if ignored else "", e))
    return left


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "take":
        take(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) >= 4 and sys.argv[1] == "diff":
        ignore = sys.argv[5] if len(sys.argv) == 6 and sys.argv[4] == "--ignore" else None
        return 1 if diff(sys.argv[2], sys.argv[3], ignore) else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
