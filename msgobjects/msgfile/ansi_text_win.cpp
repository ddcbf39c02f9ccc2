/*
 * Converts ANSI text through UTF-16: one call measures, a second fills the buffer, and AppendUtf8
 * encodes each unit.
 */
#include <windows.h>

#include <vector>

#include "ansi_text.h"

namespace zlmsg {

std::string AnsiToUtf8(const std::string& ansi) {
  if (ansi.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
  std::vector<wchar_t> wide(n > 0 ? n : 0);
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide.data(), n);
  std::string out;
  for (wchar_t w : wide) AppendUtf8(out, unsigned(w) & 0xFFFF);
  return out;
}

}  // namespace zlmsg
