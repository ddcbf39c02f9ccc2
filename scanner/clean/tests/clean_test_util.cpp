/*
 * Gives the clean and repair tests direct access to files, ini values, the registry and session
 * logs, so they can set up a state and check what the code under test left behind. The functions
 * share no state; each call looks at the system afresh. Most failures come back as ordinary
 * values, such as an empty string or list, rather than as exceptions.
 */
#include "clean_test_util.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win_handles.h"

namespace tarnex {

std::string WinDir() {
  char buf[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
  std::string dir(buf, n);
  // A drive root already ends in a backslash; callers append file names directly.
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

std::string SysDir() {
  char buf[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryA(buf, MAX_PATH);
  std::string dir(buf, n);
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& content) {
  // A read-only file would refuse the truncating open below. On a missing file this call just
  // fails and the stream creates it.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD Attributes(const std::string& path) {
  return GetFileAttributesA(path.c_str());
}

std::string ShortPath(const std::string& path) {
  char buf[300];
  const DWORD n = GetShortPathNameA(path.c_str(), buf, sizeof buf);
  // The call returns 0 on failure and the needed size when the buffer is too small; both fall back
  // to the path as given.
  return n > 0 && n < sizeof buf ? std::string(buf, n) : path;
}

std::string FreshFolder(const std::string& name) {
  const std::string dir = "C:\\clean tests\\" + name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir + "\\";
}

std::vector<std::string> PendingRenames() {
  std::vector<std::string> out;
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_READ, &raw) != ERROR_SUCCESS)
    return out;
  platform::RegKey key(raw);
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key.get(), "PendingFileRenameOperations", nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return out;
  std::string data(size, '\0');
  RegQueryValueExA(key.get(), "PendingFileRenameOperations", nullptr, &type,
                   reinterpret_cast<BYTE*>(&data[0]), &size);
  data.resize(size);
  // Strings one after the other, each ended by a zero; the list ends with an extra zero.
  size_t at = 0;
  // An empty string is a valid target (delete), so it cannot end the scan. "a", "" and the list's
  // end read as three strings; the odd count drops the last, leaving one pair.
  while (at < data.size()) {
    const size_t end = data.find('\0', at);
    if (end == std::string::npos) break;
    out.push_back(data.substr(at, end - at));
    at = end + 1;
  }
  while (!out.empty() && out.size() % 2 == 1 && out.back().empty()) out.pop_back();
  return out;
}

std::vector<std::string> LogMessages(const std::string& log_path) {
  std::vector<std::string> out;
  const std::string text = ReadAll(log_path);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t close = line.find("] ");
    out.push_back(close == std::string::npos ? line : line.substr(close + 2));
    // For a last line without a break this passes the end of the text and stops the loop.
    at = end + 2;
  }
  return out;
}

std::string IniValue(const std::string& ini, const std::string& section, const std::string& key) {
  char buf[4096];
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", buf, sizeof buf,
                                           ini.c_str());
  return std::string(buf, n);
}

void SetIniValue(const std::string& ini, const std::string& section, const std::string& key,
                 const std::string& value) {
  WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), ini.c_str());
}

void RemoveIniKey(const std::string& ini, const std::string& section, const std::string& key) {
  // A null value deletes the key itself; an empty string would leave it with no value.
  WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, ini.c_str());
}

// Share 0 makes other opens fail while this lives; FILE_SHARE_READ still admits readers.
HeldFile::HeldFile(const std::string& path, DWORD share)
    : h_(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}

HeldFile::~HeldFile() {
  if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
}

}  // namespace tarnex
