// Win32 implementation of collate.h: CompareStringA on the user's default locale.
#include <windows.h>

#include "platform/collate.h"

namespace platform {

int CollateCompare(std::string_view a, std::string_view b, bool ignore_case) {
  int r = CompareStringA(LOCALE_USER_DEFAULT, ignore_case ? NORM_IGNORECASE : 0, a.data(),
                         static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
  return r - CSTR_EQUAL;  // 0 (failure) is taken as "less"
}

}  // namespace platform
