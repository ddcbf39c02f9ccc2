#!/usr/bin/env python3
"""Checks every import of every shipped PE file against the table of what our target systems export.

Usage: check_imports.py TABLE BINDIR [FILE...]
Reads the import directory of each file itself (no objdump). Fails when a file is missing, when an
import is not in the table, or when a target of the file lacks it; prints, per file, what each
target needs installed (the table's "@redist" lines) and which stubs the file imports.
"""
import os
import struct
import sys

SYSTEMS = ("95", "98", "NT4", "2000")


class PeError(Exception):
    pass


def read_imports(path):
    """Returns [(dll, name or '#ordinal')] of the file's import directory, in file order."""
    with open(path, "rb") as f:
        data = f.read()

    def u16(off):
        if off < 0 or off + 2 > len(data):
            raise PeError("truncated at %#x" % off)
        return struct.unpack_from("<H", data, off)[0]

    def u32(off):
        if off < 0 or off + 4 > len(data):
            raise PeError("truncated at %#x" % off)
        return struct.unpack_from("<I", data, off)[0]

    if data[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = u32(0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    sections = u16(pe + 6)
    opt_size = u16(pe + 20)
    opt = pe + 24
    if u16(opt) != 0x10B:
        raise PeError("not PE32")
    if u32(opt + 92) < 2:  # NumberOfRvaAndSizes
        return []
    import_rva = u32(opt + 96 + 8)
    table = opt + opt_size
    spans = []
    for i in range(sections):
        s = table + 40 * i
        vsize, vaddr, rsize, raw = u32(s + 8), u32(s + 12), u32(s + 16), u32(s + 20)
        spans.append((vaddr, max(vsize, rsize), raw, rsize))

    def offset(rva):
        for vaddr, size, raw, rsize in spans:
            if vaddr <= rva < vaddr + size:
                if rva - vaddr >= rsize:
                    raise PeError("rva %#x in uninitialised data" % rva)
                return raw + rva - vaddr
        raise PeError("rva %#x outside every section" % rva)

    def cstring(rva):
        off = offset(rva)
        end = data.find(b"\0", off, off + 512)
        if end < 0:
            raise PeError("unterminated name at rva %#x" % rva)
        return data[off:end].decode("ascii")

    result = []
    if import_rva == 0:
        return result
    desc = offset(import_rva)
    for _ in range(4096):
        lookup, name_rva, first = u32(desc), u32(desc + 12), u32(desc + 16)
        if name_rva == 0 and first == 0:
            return result
        dll = cstring(name_rva)
        thunk = offset(lookup or first)
        for _ in range(65536):
            entry = u32(thunk)
            if entry == 0:
                break
            if entry & 0x80000000:
                result.append((dll, "#%d" % (entry & 0xFFFF)))
            else:
                result.append((dll, cstring(entry + 2)))
            thunk += 4
        else:
            raise PeError("endless thunk list in %s" % dll)
        desc += 20
    raise PeError("endless import directory")


def parse_systems(text, where):
    if text == "none":
        return {}
    found = {}
    for token in text.split(","):
        kind = ""
        if token[-1:] in ("r", "s"):
            token, kind = token[:-1], token[-1]
        if token not in SYSTEMS:
            raise SystemExit("%s: unknown system %r" % (where, token))
        found[token] = kind
    return found


def read_table(path):
    files, redist, functions = {}, {}, {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            where = "%s:%d" % (path, number)
            if not line:
                continue
            if line.startswith("@file "):
                _, name, targets = line.split()
                files[name.lower()] = (name, list(parse_systems(targets, where)))
            elif line.startswith("@redist "):
                head, text = line.split(":", 1)
                _, dll, systems = head.split()
                for system in systems.split(","):
                    redist[(dll.lower(), system)] = text.strip()
            else:
                dll, name, systems = line.split()
                key = (dll.lower(), name)
                if key in functions:
                    raise SystemExit("%s: %s!%s listed twice" % (where, dll, name))
                functions[key] = parse_systems(systems, where)
    for (dll, name), systems in functions.items():
        for system, kind in systems.items():
            if kind == "r" and (dll, system) not in redist:
                raise SystemExit("%s!%s: %sr without an @redist line" % (dll, name, system))
    return files, redist, functions


def check_file(path, targets, redist, functions):
    """Returns (failures, needs, stubs) of one file."""
    failures, needs, stubs = [], set(), set()
    for dll, name in read_imports(path):
        systems = functions.get((dll.lower(), name))
        if systems is None:
            failures.append("%s!%s is not in the table" % (dll, name))
            continue
        missing = [t for t in targets if t not in systems]
        if missing:
            failures.append("%s!%s is missing on Windows %s" % (dll, name, ", ".join(missing)))
        for t in targets:
            kind = systems.get(t)
            if kind == "r":
                needs.add("Windows %s: %s" % (t, redist[(dll.lower(), t)]))
            elif kind == "s":
                stubs.add("%s!%s" % (dll, name))
    return failures, needs, stubs


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    files, redist, functions = read_table(argv[1])
    bindir = argv[2]
    names = argv[3:] or [name for name, _ in files.values()]
    status = 0
    for name in names:
        entry = files.get(name.lower())
        if entry is None:
            print("FAIL %s: no @file line in the table" % name)
            status = 1
            continue
        path = os.path.join(bindir, entry[0])
        if not os.path.exists(path):
            print("FAIL %s: not built" % path)
            status = 1
            continue
        try:
            failures, needs, stubs = check_file(path, entry[1], redist, functions)
        except PeError as error:
            print("FAIL %s: %s" % (name, error))
            status = 1
            continue
        if failures:
            status = 1
            for failure in failures:
                print("FAIL %s: %s" % (name, failure))
        else:
            print("ok   %s loads on Windows %s" % (name, ", ".join(entry[1])))
        for need in sorted(needs):
            print("     needs on %s" % need)
        if stubs:
            print("     9x stubs (called on NT only or through a fallback): %s" % " ".join(sorted(stubs)))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
