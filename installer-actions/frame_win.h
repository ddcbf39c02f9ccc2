// What every action shares: the module, the platform, the string table, the debugger output,
// the folder helpers and the boundary of an export.
#pragma once

#include <windows.h>

#include <new>
#include <string>

#include "results.h"

namespace ksvmsi {

// The library's own module, remembered by DllMain (for the string table).
HMODULE Module();
void SetModule(HMODULE module);

// The platform id of the version query (VER_PLATFORM_WIN32_WINDOWS, _NT), asked afresh; false
// when the query fails, with the system's error in GetLastError.
bool QueryPlatformId(DWORD* platform_id);

// 1 on the Windows 9x platform, 2 on the NT platform, 0 otherwise or when the version query
// fails; asked once and kept for the life of the library.
int GetPlatform();

// String capacity in characters when the folder helpers load their names.
constexpr int kHelperStringCapacity = 260;

// A string of the string table loaded into capacity characters; false when it cannot be loaded.
bool LoadText(UINT id, int capacity, std::string* text);

// Diagnostics go to the system debugger output only.
void DebugText(const std::string& text);

// The folder helpers: true with the folder in buffer (size bytes, terminator included).
bool GetProgramFilesDir(char* buffer, DWORD size);
bool GetCommonFilesDir(char* buffer, DWORD size);
bool GetSharedMakerDir(char* buffer, DWORD size);

// The boundary of an export: runs body and turns anything it throws into failure (out of memory
// or any other) instead of letting it cross into the installer.
template <typename Body>
Hresult Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kFail;
  }
}

// The boundary of an action that reports its outcome through properties and always succeeds
// towards the installer.
template <typename Body>
UINT GuardedAlwaysSucceeds(Body body) noexcept {
  Guarded([&] {
    body();
    return kOk;
  });
  return ERROR_SUCCESS;
}

}  // namespace ksvmsi
