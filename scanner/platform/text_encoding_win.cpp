#include <windows.h>

#include <vector>

#include "platform/text_encoding.h"
#include "platform/text_encoding_common.h"

namespace platform {

std::string AnsiCharsetName() {
  return CharsetNameOfCodePage(::GetACP());
}

// MultiByteToWideChar with CP_ACP exists on every target; the UTF-8 step is ours, since CP_UTF8
// is not known to the first Windows 95.
std::string AnsiToUtf8(const std::string& ansi) {
  if (ansi.empty()) return "";
  const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
  if (n <= 0) return "";
  std::vector<WCHAR> wide(size_t(n), 0);
  ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide.data(), n);
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(&out, c);
  }
  return out;
}

}  // namespace platform
