#!/usr/bin/env bash
# Checks the direction of every #include "..." in the source folders: a folder includes only from
# the folders below it, never from one above.
#   scanner/    platform < store < scan < clean < ui < support < app (scan/archive counts as scan,
#               each folder's tests as the folder); the scanner includes nothing of tools/ or of
#               the other deliverables
#   tools/      may use scanner/platform, store and scan only
#   msgobjects/, installer-actions/, autorun/, auxlib/   include nothing of scanner/
# An include is resolved as the compiler would find it: beside the including file, under one of its
# parent folders, under scanner/; a bare name found nowhere else is looked up by its path's tail,
# and one that could mean several files must not mean a forbidden one. Includes that lead outside
# these folders (gtest, the test harness, generated files) are not checked.
# Usage: scripts/check_layers.sh [source root]   (default: this checkout). Exit 1 names each arrow.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
exec python3 - "$root" <<'EOF'
import os
import re
import sys

root = os.path.abspath(sys.argv[1])
ORDER = ["platform", "store", "scan", "clean", "ui", "support", "app"]
TOOLS_MAY_USE = {"platform", "store", "scan"}
DELIVERABLES = ["msgobjects", "installer-actions", "autorun", "auxlib"]
CHECKED = ["scanner", "tools"] + DELIVERABLES
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

files = set()
for top, dirs, names in os.walk(root):
    dirs[:] = [d for d in dirs if d not in (".git", "build", "artifacts")]
    for n in names:
        files.add(os.path.relpath(os.path.join(top, n), root).replace(os.sep, "/"))
by_tail = {}
for f in files:
    by_tail.setdefault(os.path.basename(f), []).append(f)


def norm(path):
    p = os.path.normpath(path).replace(os.sep, "/")
    return None if p.startswith("..") else p


def resolve(src, inc):
    """The files `inc` may mean when included from `src`."""
    d = os.path.dirname(src)
    bases = []
    while True:
        bases.append(d)
        if not d:
            break
        d = os.path.dirname(d)
    for base in bases[:-1] + ["scanner", ""]:
        p = norm(os.path.join(base, inc))
        if p in files:
            return [p]
    tail = norm(inc)
    if tail is None:
        return []
    return sorted(f for f in by_tail.get(os.path.basename(tail), []) if f.endswith("/" + tail))


def layer(path):
    """(area, folder): ("scanner", "scan"), ("tools", None), ("autorun", None), or None."""
    parts = path.split("/")
    if parts[0] == "scanner" and len(parts) > 2:
        return ("scanner", parts[1])
    if parts[0] in CHECKED and len(parts) > 1:
        return (parts[0], None)
    return None


def forbidden(src, dst):
    """Why src may not include dst, or None."""
    a, b = layer(src), layer(dst)
    if b is None or a is None:
        return None
    if a[0] == "scanner":
        if b[0] != "scanner":
            return "the scanner includes nothing of %s/" % b[0]
        if ORDER.index(b[1]) > ORDER.index(a[1]):
            return "scanner/%s is below scanner/%s" % (a[1], b[1])
        return None
    if a[0] == "tools":
        if b[0] == "scanner" and b[1] not in TOOLS_MAY_USE:
            return "tools use scanner/platform, store and scan only"
        return None
    if b[0] == "scanner":
        return "%s/ includes nothing of scanner/" % a[0]
    return None


errors = []
checked = 0
for f in sorted(files):
    if layer(f) is None or not f.endswith(SOURCES):
        continue
    if f.startswith("scanner/") and layer(f)[1] not in ORDER:
        errors.append("%s: scanner/%s/ has no place in the layer order" % (f, layer(f)[1]))
        continue
    with open(os.path.join(root, f), encoding="latin-1") as text:
        for number, line in enumerate(text, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            targets = resolve(f, m.group(1))
            for t in targets:
                checked += 1
                why = forbidden(f, t)
                if why:
                    errors.append('%s:%d: includes "%s" (%s): %s'
                                  % (f, number, m.group(1), t, why))

for e in errors:
    print(e)
if errors:
    print("check_layers: %d include(s) against the layer order" % len(errors))
    sys.exit(1)
if checked == 0:
    print("check_layers: no include found under %s" % root)
    sys.exit(1)
print("check_layers: %d includes, all downward" % checked)
EOF
