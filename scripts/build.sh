#!/usr/bin/env bash
# Configures and builds one or more of the suite's builds:
#   native    host compiler, release with debug info: portable code, tests, command-line tools
#   sanitize  clang with ASan+UBSan and the libFuzzer targets
#   win32     MinGW-w64 i686: the shipped deliverables and Windows tools (PE32)
#   win64     MinGW-w64 x86-64: the same sources with every Windows test, run under Wine
# Usage: scripts/build.sh [native] [sanitize] [win32] [win64]   (default: all four)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/probe32.sh
# The shipped build carries the Windows tests too where this kernel can run them.
win32_tests=OFF
suite_runs_32bit && win32_tests=ON
builds=("$@")
((${#builds[@]})) || builds=(native sanitize win32 win64)
for b in "${builds[@]}"; do
  case $b in
    native) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                    -DSUITE_SANITIZE=ON -DSUITE_FUZZ=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g") ;;
    win32) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
                 -DSUITE_HOST_TOOLS="$PWD/build/native/bin" -DSUITE_WINE_TESTS=$win32_tests) ;;
    win64) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
                 -DSUITE_HOST_TOOLS="$PWD/build/native/bin") ;;
    *) echo "unknown build: $b" >&2; exit 2 ;;
  esac
  if [ ! -f "build/$b/build.ninja" ] ||
     { [ $b = win32 ] && ! grep -q "^SUITE_WINE_TESTS:BOOL=$win32_tests\$" "build/$b/CMakeCache.txt"; }; then
    cmake -S . -B "build/$b" -G Ninja -DSUITE_WINE_ROOT="$PWD/build/wine" "${args[@]}" >/dev/null
  fi
  if [[ $b == win* && ! -x build/native/bin/tarnexdb ]]; then
    # The cross builds make their sample definitions with the native definitions tool.
    "$0" native
  fi
  echo "== building $b"
  cmake --build "build/$b" -j"$(nproc)"
done
