// Path facts, in one place for every part of the scanner:
//   kPathSeparator     the separator new paths are made with: "\" on Windows, "/" on POSIX
//   IsPathSeparator(c) a character that ends a folder part: "\", "/" and the drive colon on
//                      Windows, "/" on POSIX (where ":" is an ordinary character of a name)
//   NameStart(path)    where the file-name part begins: after the last separator
//   FileNamePart(path) that part ("C:\x\a.exe" -> "a.exe", "C:a.exe" -> "a.exe")
#pragma once

#include <cstddef>
#include <string>

namespace platform {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
constexpr char kPathSeparators[] = "\\/:";
#else
constexpr char kPathSeparator = '/';
constexpr char kPathSeparators[] = "/";
#endif

inline bool IsPathSeparator(char c) {
  for (const char* p = kPathSeparators; *p; ++p) {
    if (*p == c) return true;
  }
  return false;
}

inline size_t NameStart(const std::string& path) {
  const size_t at = path.find_last_of(kPathSeparators);
  return at == std::string::npos ? 0 : at + 1;
}

inline std::string FileNamePart(const std::string& path) {
  return path.substr(NameStart(path));
}

}  // namespace platform
