// RegKey: the library's registry key helper. Opening a path creates every missing level, so
// readers create empty keys too; deleting a tree can prune the ancestors it leaves empty.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zlmsg {

class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }

  // Opens root\path with RegCreateKeyEx and the caller's access mask, creating missing levels.
  bool Open(HKEY root, const std::string& path, REGSAM access);
  void Close();
  HKEY get() const { return key_; }

  bool QueryString(const char* name, std::string& out) const;  // REG_SZ or any bytes as text
  bool QueryDword(const char* name, DWORD& out) const;
  bool QueryRaw(const char* name, DWORD& type, std::vector<BYTE>& data) const;
  bool HasValue(const char* name) const;
  bool SetString(const char* name, const std::string& text);  // terminating zero counted
  bool SetDword(const char* name, DWORD value);
  bool SetBinary(const char* name, const void* data, DWORD size);
  bool SetRaw(const char* name, DWORD type, const void* data, DWORD size);

  // Whether root\path exists, without creating anything.
  static bool Exists(HKEY root, const std::string& path);
  // Deletes root\path with its subtree; with prune, then every ancestor left with neither
  // subkeys nor values. A missing key is not an error.
  static bool DeleteTree(HKEY root, const std::string& path, bool prune);

 private:
  HKEY key_ = nullptr;
};

}  // namespace zlmsg
