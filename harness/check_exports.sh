#!/usr/bin/env bash
# A DLL's export table holds exactly the names its .def file promises, decorations included.
# Usage: check_exports.sh DLL DEFFILE OBJDUMP
# In the .def file, the exported name is the first word of each line after EXPORTS
# ("_Name@4 = Name@4", "DllGetClassObject = DllGetClassObject@12 PRIVATE", "Name @3").
set -u
dll=$1 def=$2 objdump=${3:-objdump}
[ -f "$dll" ] || { echo "FAIL no such DLL: $dll"; exit 1; }
[ -f "$def" ] || { echo "FAIL no such .def file: $def"; exit 1; }
want=$(sed -e 's/;.*//' -e 's/\r$//' "$def" |
  awk 'BEGIN{IGNORECASE=1} /^[ \t]*EXPORTS[ \t]*$/ {on=1; next}
       /^[ \t]*(LIBRARY|NAME|SECTIONS|HEAPSIZE|STACKSIZE|VERSION)\b/ {on=0}
       on && NF {print $1}' | sort -u)
# objdump -p prints the name pointer table as "\t[   0] Name" lines.
have=$("$objdump" -p "$dll" |
  awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[ *[0-9]+\] / {print $NF; next}
       on && !/^\t\[/ {on=0}' | sort -u)
if [ -z "$want" ]; then echo "FAIL $def lists no exports"; exit 1; fi
missing=$(comm -23 <(printf '%s\n' "$want") <(printf '%s\n' "$have"))
extra=$(comm -13 <(printf '%s\n' "$want") <(printf '%s\n' "$have"))
status=0
[ -n "$missing" ] && { echo "FAIL $(basename "$dll") lacks: $(echo $missing)"; status=1; }
[ -n "$extra" ] && { echo "FAIL $(basename "$dll") exports beyond $(basename "$def"): $(echo $extra)"; status=1; }
[ $status -eq 0 ] && echo "ok   $(basename "$dll") exports: $(echo $have)"
exit $status
