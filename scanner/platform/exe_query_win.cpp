#include <windows.h>

#include "platform/exe_query.h"

namespace platform {

int SystemPlatformId() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExA(&info)) return 0;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT        ? 2
         : info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 1
                                                           : 0;
}

bool IsExecutableByType(const std::string& path) {
  DWORD type = 0;
  return ::GetBinaryTypeA(path.c_str(), &type) != 0;
}

}  // namespace platform
