#!/usr/bin/env bash
# scripts/check_layers.sh on small trees: each case adds one file with one include to a tree of one
# header per folder, and the check must pass, or fail naming that file.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect  file  include
cases=(
  "pass scanner/support/a.cpp ui/window.h"
  "pass scanner/app/a.cpp support_form.h"
  "pass scanner/app/tests/a.cpp ../form_ids.h"
  "pass scanner/scan/archive/a.cpp platform/files.h"
  "pass tools/qdb/a.cpp scan/engine.h"
  "pass msgobjects/dll/a.cpp msgfile/form.h"
  "fail scanner/ui/a.cpp support/support_form.h"
  "fail scanner/support/a.cpp form_ids.h"
  "fail scanner/support/tests/a.cpp ../../app/form_ids.h"
  "fail scanner/scan/archive/a.cpp clean/clean.h"
  "fail scanner/store/a.cpp qdb.h"
  "fail tools/qdb/a.cpp support/support_form.h"
  "fail autorun/a.cpp platform/files.h"
  "fail scanner/gadgets/a.cpp platform/files.h"
)

failures=0
n=0
for c in "${cases[@]}"; do
  read -r expect file include <<<"$c"
  n=$((n + 1))
  tree=$work/$n
  for h in scanner/platform/files.h scanner/scan/engine.h scanner/clean/clean.h \
           scanner/ui/window.h scanner/support/support_form.h scanner/app/form_ids.h \
           tools/qdb/qdb.h msgobjects/msgfile/form.h; do
    mkdir -p "$tree/$(dirname $h)" && : >"$tree/$h"
  done
  mkdir -p "$tree/$(dirname "$file")"
  printf '// case %d\n#include "%s"\n' "$n" "$include" >"$tree/$file"
  out=$(bash "$check" "$tree" 2>&1)
  status=$?
  if [ $expect = pass ] && [ $status -ne 0 ]; then
    echo "FAIL: $file including \"$include\" was refused:"; echo "$out"; failures=$((failures + 1))
  elif [ $expect = fail ] && { [ $status -ne 1 ] || ! grep -q "^$file" <<<"$out"; }; then
    echo "FAIL: $file including \"$include\" passed (status $status):"; echo "$out"
    failures=$((failures + 1))
  fi
done
echo "check_layers_test: $n cases, $failures failed"
[ $failures -eq 0 ]
