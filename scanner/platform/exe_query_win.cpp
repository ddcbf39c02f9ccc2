/*
 * Asks Win32 for the platform, a file's executable type and the running program's folder. The
 * three functions share no state and can be called in any order. A failed system call comes back
 * as 0, false or an empty string, with no error code.
 */
#include <windows.h>

#include "platform/exe_query.h"
#include "platform/long_path_win.h"

namespace platform {

int SystemPlatformId() {
  OSVERSIONINFOA info = {};
  // GetVersionExA fails unless the structure's size is filled in first.
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExA(&info)) return 0;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT        ? 2
         : info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 1
                                                           : 0;
}

bool IsExecutableByType(const std::string& path) {
  DWORD type = 0;
  if (UseWidePath(path)) {
    // Looked up when needed: only Windows NT has it, and only NT takes this path.
    using GetBinaryTypeWFn = BOOL(WINAPI*)(LPCWSTR, LPDWORD);
    const auto get_type = reinterpret_cast<GetBinaryTypeWFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetBinaryTypeW")));
    return get_type != nullptr && get_type(WidePath(path).c_str(), &type) != 0;
  }
  return ::GetBinaryTypeA(path.c_str(), &type) != 0;
}

std::string ProgramDirectory() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path that does not fit is cut and the buffer size returned, so n == MAX_PATH means no usable
  // folder.
  if (n == 0 || n >= MAX_PATH) return std::string();
  const std::string self(path, n);
  const size_t sep = self.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : self.substr(0, sep + 1);
}

}  // namespace platform
