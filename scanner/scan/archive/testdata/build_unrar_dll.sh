#!/usr/bin/env bash
# Builds a test-only unrar.dll for the Windows test build from Debian's non-free unrar-nonfree
# source package, at test time. It goes beside the test programs in the build tree only: never
# shipped, never committed.
#   build_unrar_dll.sh OUTDLL WORKDIR COMPILER_PREFIX   (e.g. x86_64-w64-mingw32)
set -euo pipefail
out=$1 work=$2 cross=$3
[ -f "$out" ] && exit 0
mkdir -p "$work"
cd "$work"
sources=${SUITE_SOURCES:-/var/cache/suite-sources}
tarball=$(ls "$sources"/unrar-nonfree_*.orig.tar.* 2>/dev/null | head -n 1)
if [ -z "$tarball" ]; then
  echo "no unrar-nonfree source in $sources: run scripts/setup.sh" >&2
  exit 1
fi
rm -rf src && mkdir src && tar xf "$tarball" -C src --strip-components=1
# Two headers are named in another case than MinGW's.
mkdir -p inc
ln -sf "/usr/$cross/include/powrprof.h" inc/PowrProf.h
ln -sf "/usr/$cross/include/wbemidl.h" inc/Wbemidl.h
# A helper the sources use that MinGW's runtime lacks.
cat >inc/bstr_helper.cpp <<'CPP'
#include <windows.h>
#include <oleauto.h>
namespace _com_util {
BSTR __stdcall ConvertStringToBSTR(const char* s) {
  if (!s) return nullptr;
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  BSTR b = SysAllocStringLen(nullptr, n > 0 ? n - 1 : 0);
  if (b && n > 0) MultiByteToWideChar(CP_ACP, 0, s, -1, b, n);
  return b;
}
}  // namespace _com_util
CPP
# The DLL's own file list, from its project file.
files=$(grep -o 'ClCompile Include="[^"]*"' src/UnRARDll.vcxproj | sed 's/.*="\(.*\)"/\1/')
mkdir -p obj
compile() {
  local o="obj/$(basename "$1").o"
  if [ ! -f "$o" ]; then
    "$cross-g++" -O2 -w -DRARDLL -DUNRAR -DSILENT -Iinc -c "$1" -o "$o.part" && mv "$o.part" "$o"
  fi
}
export -f compile
export cross
{ printf 'src/%s\n' $files; echo inc/bstr_helper.cpp; } | xargs -P 2 -I{} bash -c 'compile {}'
"$cross-g++" -shared -o unrar.dll obj/*.o src/dll.def -static -static-libgcc -static-libstdc++ \
  -Wl,--enable-stdcall-fixup -Wl,--kill-at \
  -lpowrprof -lshell32 -lole32 -loleaut32 -lwbemuuid -luuid -lshlwapi
cp unrar.dll "$out"
