#!/usr/bin/env bash
# Every .exe/.dll of the 32-bit build is PE32 for i386 and imports no MinGW runtime or zlib DLL.
# The shipped programs and libraries (SHIPPED) also import no system function that Windows 98 or
# Windows 2000 lacks: Windows loads nothing of a program that names a missing import, so one such
# name (often pulled in by the compiler's own runtime) keeps the program from starting at all.
# Usage: check_pe.sh BINDIR
set -u
dir=$1
objdump=i686-w64-mingw32-objdump
status=0
count=0
SHIPPED="tarnex.exe zlmsg.dll zlmsgview.exe ksvmsi.dll cdstart.exe auxlib.dll KSV2000.EXE"
# Functions of Windows XP and later that compilers' runtimes reach for: vectored exception
# handlers (XP), 64-bit tick counts, condition variables, slim locks, one-time init and fiber
# storage (Vista), precise system time (8).
too_new=':(AddVectoredExceptionHandler|RemoveVectoredExceptionHandler|GetTickCount64|'
too_new+='(Initialize|Sleep|Wake|WakeAll)ConditionVariable.*|.*SRWLock.*|InitOnce.*|Fls(Alloc|Free|GetValue|SetValue)|'
too_new+='GetSystemTimePreciseAsFileTime|CreateEventEx[AW]|CreateSemaphoreEx[AW]|CreateMutexEx[AW]|GetNativeSystemInfo)$'
for f in "$dir"/*.exe "$dir"/*.dll "$dir"/*.EXE "$dir"/*.DLL; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  head=$($objdump -f "$f" 2>&1)
  if ! grep -q 'file format pei-i386' <<<"$head"; then
    echo "FAIL $f: not PE32 i386: $(grep -o 'file format .*' <<<"$head")"; status=1; continue
  fi
  bad=$($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' | grep -i -E '^(libgcc|libstdc|libwinpthread|libssp|libz|zlib)' )
  if [ -n "$bad" ]; then
    echo "FAIL $f imports MinGW runtime: $bad"; status=1; continue
  fi
  case " $SHIPPED " in
    *" $(basename "$f") "*)
      newer=$($objdump -p "$f" | awk '/DLL Name:/ {dll = $3} /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ {print dll ":" $3}' |
              grep -E "$too_new" | tr '\n' ' ')
      if [ -n "$newer" ]; then
        echo "FAIL $f imports what Windows 98/2000 lack: $newer"; status=1; continue
      fi ;;
  esac
  echo "ok   $(basename "$f"): PE32 i386, imports $($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
done
if [ $count -eq 0 ]; then echo "FAIL no binaries in $dir"; status=1; fi
exit $status
