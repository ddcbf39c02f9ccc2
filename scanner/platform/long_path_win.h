// Paths the ANSI functions cannot take. On Windows NT a path of MAX_PATH characters or more is
// handed to the wide-character function with the "\\?\" prefix (an absolute drive or UNC path
// only; the prefix turns off every other path rule). Windows 9x has neither: its ANSI path stays
// as it is.
//
//   if (platform::UseWidePath(path)) h = CreateFileW(platform::WidePath(path).c_str(), ...);
//   else h = CreateFileA(path.c_str(), ...);
#pragma once

#include <windows.h>

#include <string>

namespace platform {

inline bool IsWindowsNt() { return (::GetVersion() & 0x80000000u) == 0; }

inline bool UseWidePath(const std::string& path) {
  if (path.size() < MAX_PATH - 12 || !IsWindowsNt()) return false;
  const bool drive = path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  const bool unc = path.compare(0, 2, "\\\\") == 0 && path.compare(0, 4, "\\\\?\\") != 0;
  return drive || unc;
}

// The path in wide characters, converted from the system's code page as it stands.
inline std::wstring WideOf(const std::string& path) {
  const int n =
      ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], n);
  return wide;
}

// The path for a wide function: "\\?\" ("\\?\UNC\" for a share) in front, every "/" made "\".
inline std::wstring WidePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.compare(0, 2, "\\\\") == 0) return L"\\\\?\\UNC\\" + WideOf(p.substr(2));
  return L"\\\\?\\" + WideOf(p);
}

}  // namespace platform
