// Owners of Win32 handles (see unique.h): kernel objects, registry keys, find handles.
#pragma once
#include <windows.h>

#include "platform/unique.h"

namespace platform {

struct KernelTraits {  // CreateFile, CreateProcess ...: INVALID_HANDLE_VALUE or null is no handle
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE h) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
struct KeyTraits {
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};
struct FindTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { FindClose(h); }
};

using KernelHandle = UniqueHandle<HANDLE, KernelTraits>;
using RegKey = UniqueHandle<HKEY, KeyTraits>;
using FindHandle = UniqueHandle<HANDLE, FindTraits>;

}  // namespace platform
