// Component shutdown and removal clean-up: windows of running components asked to end, the
// integrator's windows closed, the access manager's registry trees and data files removed.
#include "cleanup_win.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exports.h"
#include "frame_win.h"
#include "handles_win.h"
#include "installer_win.h"

namespace ksvmsi {
namespace {

struct ShutdownWindow {
  const char* window_class;
  const char* title;  // null: any title
  unsigned char on_9x;
  unsigned char on_nt;
  UINT message;
};

const ShutdownWindow kShutdownWindows[] = {
    {"WardexStats", nullptr, 1, 1, WM_USER + 2000},
    {"KrellTrashClass", nullptr, 1, 1, WM_USER + 2000},
    {"Aldrith KrellApp Class", nullptr, 1, 1, WM_USER + 2000},
    {"ald krell", nullptr, 1, 0, WM_USER + 2010},
    {"KSVUMWindowClass", "KSVUM", 1, 0, WM_QUIT},
};

constexpr char kQuellKey[] = "Software\\Aldrith\\Quell";

void LogClosing(MSIHANDLE install, const char* window_class, const char* title) {
  MsiHandle record(MsiCreateRecord(2));
  if (!record) return;
  MsiRecordSetStringA(record.get(), 0, "Closing window with class \"[1]\" title \"[2]\".");
  MsiRecordSetStringA(record.get(), 1, window_class);
  MsiRecordSetStringA(record.get(), 2, title ? title : "");
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

Hresult Shutdown(MSIHANDLE install) {
  DWORD platform = 0;
  if (!QueryPlatformId(&platform)) {
    const DWORD error = GetLastError();
    if (error != 0) return ToHresult(error);
  }
  for (const ShutdownWindow& row : kShutdownWindows) {
    const bool applies = (platform == VER_PLATFORM_WIN32_WINDOWS && row.on_9x) ||
                         (platform == VER_PLATFORM_WIN32_NT && row.on_nt);
    if (!applies) continue;
    HWND window = FindWindowA(row.window_class, row.title);
    if (!window) continue;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(window, row.message, 0, 0, SMTO_NORMAL, 10000, &answer))
      LogClosing(install, row.window_class, row.title);
  }
  return kOk;
}

// The integrator's windows are asked to close one at a time; each gets 25 seconds to go. A window
// that stays is asked again. The whole action is bounded as well, so that an integrator that
// answers each close with a new window cannot hold the installation: at most this many requests a
// window, this many windows, and this long in all; what is left is noted in the installer log.
constexpr int kIntegratorRequestsPerWindow = 3;
constexpr int kIntegratorWindows = 10;
constexpr DWORD kIntegratorTimeLimitMs = 30000;
constexpr char kIntegratorClass[] = "ALDIntegratorWnd";

void LogIntegratorLeft(MSIHANDLE install, int requests) {
  MsiHandle record(MsiCreateRecord(2));
  if (!record) return;
  const std::string count = std::to_string(requests);
  MsiRecordSetStringA(record.get(), 0,
                      "Window with class \"[1]\" left open after [2] close requests.");
  MsiRecordSetStringA(record.get(), 1, kIntegratorClass);
  MsiRecordSetStringA(record.get(), 2, count.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

void CloseIntegrator(MSIHANDLE install) {
  const DWORD start = GetTickCount();
  auto time_left = [start] { return GetTickCount() - start < kIntegratorTimeLimitMs; };
  HWND last = nullptr;
  int windows = 0, requests = 0, total = 0;
  for (;;) {
    HWND window = FindWindowA(kIntegratorClass, nullptr);
    if (!window) return;
    if (window != last) {
      last = window;
      requests = 0;
      ++windows;
    }
    if (windows > kIntegratorWindows || requests == kIntegratorRequestsPerWindow || !time_left())
      break;
    PostMessageA(window, WM_CLOSE, 0, 0);
    ++requests;
    ++total;
    for (int check = 0; check < 500 && IsWindow(window) && time_left(); ++check) Sleep(50);
  }
  LogIntegratorLeft(install, total);
}

// A folder named by registry data is used only when it is a whole path of its own: a drive or
// network root, no "." or ".." steps that would lead elsewhere.
bool IsPlainAbsoluteFolder(const std::string& folder) {
  const bool drive = folder.size() >= 3 && folder[1] == ':' && folder[2] == '\\';
  const bool network = folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\' &&
                       folder[2] != '\\' && folder[2] != '.' && folder[2] != '?';
  if (!drive && !network) return false;
  size_t start = drive ? 3 : 2;
  while (start <= folder.size()) {
    size_t end = folder.find_first_of("\\/", start);
    if (end == std::string::npos) end = folder.size();
    const std::string step = folder.substr(start, end - start);
    if (step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

LONG DeleteKeyTree(HKEY parent, const char* name) {
  RegKey key;
  LONG result = RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, key.receive());
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    char child[256];
    DWORD size = sizeof child;
    result = RegEnumKeyExA(key.get(), 0, child, &size, nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) break;
    result = DeleteKeyTree(key.get(), child);
    if (result != ERROR_SUCCESS) break;
  }
  if (result == ERROR_NO_MORE_ITEMS || result == ERROR_KEY_DELETED)
    result = RegDeleteKeyA(parent, name);
  return result;
}

bool ScheduleDeleteAtRestart(const std::string& path) {
  char short_path[260] = {};
  const DWORD length = GetShortPathNameA(path.c_str(), short_path, sizeof short_path - 1);
  if (length == 0 || length >= sizeof short_path - 1) return false;
  if (GetPlatform() == 2) {
    MoveFileExA(short_path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return true;
  }
  char windows[MAX_PATH] = {};
  const UINT windows_length = GetWindowsDirectoryA(windows, MAX_PATH);
  if (windows_length == 0 || windows_length >= MAX_PATH) return false;
  const std::string profile = std::string(windows) + "\\WININIT.INI";
  // The key "QTX" goes in through the profile functions, then its line is overwritten with a
  // "NUL" line of the same length: so each file gets its own NUL line, where writing the key
  // "NUL" directly would replace the one written before.
  WritePrivateProfileStringA("Rename", "QTX", short_path, profile.c_str());
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, profile.c_str());
  FILE* file = std::fopen(profile.c_str(), "r");
  if (!file) return false;
  char line[521];
  long position = std::ftell(file);
  bool found = false;
  while (std::fgets(line, sizeof line, file)) {
    if (_strnicmp(line, "QTX", 3) == 0) {
      found = true;
      break;
    }
    position = std::ftell(file);
  }
  std::fclose(file);
  if (!found) return true;
  file = std::fopen(profile.c_str(), "r+");
  if (!file) return false;
  if (std::fseek(file, position, SEEK_SET) == 0) std::fprintf(file, "NUL=%s\n", short_path);
  std::fclose(file);
  return true;
}

void DeleteMatchingFiles(const std::string& pattern) {
  if (pattern.empty()) return;
  const size_t slash = pattern.find_last_of('\\');
  if (slash == std::string::npos) return;
  const std::string folder = pattern.substr(0, slash);
  const std::string wanted = pattern.substr(slash + 1);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.cFileName[0] == '.') continue;
    // Only the named file itself: not a folder or link of that name, and not a file that
    // matched through its short name.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    if (lstrcmpiA(found.cFileName, wanted.c_str()) != 0) continue;
    const std::string path = folder + "\\" + found.cFileName;
    if (!DeleteFileA(path.c_str())) {
      const DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        ScheduleDeleteAtRestart(path);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

namespace {

std::string QuellFolder(const char* value) {
  RegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kQuellKey, 0, KEY_READ, key.receive()) != ERROR_SUCCESS)
    return std::string();
  char buffer[260] = {};
  DWORD size = 259;  // one byte stays zero
  if (RegQueryValueExA(key.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                       &size) != ERROR_SUCCESS)
    return std::string();
  return buffer;
}

void RemoveLeftoverFiles() {
  const struct {
    const char* value;
    const char* names[2];
  } lists[] = {{"InstallDir", {"KSVUM.DAT", "KRELL.GID"}}, {"DataFolder", {"CATS.DAT", "CUSTOM"}}};
  for (const auto& list : lists) {
    const std::string folder = QuellFolder(list.value);
    if (folder.empty() || !IsPlainAbsoluteFolder(folder)) continue;
    const std::string prefix = folder.back() == '\\' ? folder : folder + "\\";
    for (const char* name : list.names) DeleteMatchingFiles(prefix + name);
  }
}

}  // namespace
}  // namespace ksvmsi

using namespace ksvmsi;

extern "C" UINT __stdcall KSVShutdown(MSIHANDLE install) {
  return ToInstallerResult(Guarded([&] { return Shutdown(install); }));
}

extern "C" UINT __stdcall KSVCloseIntegrator(MSIHANDLE install) {
  return GuardedAlwaysSucceeds([&] { CloseIntegrator(install); });
}

extern "C" UINT __stdcall CleanRegistry(MSIHANDLE) {
  Guarded([] {
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kQuellKey);
    DeleteKeyTree(HKEY_CURRENT_USER, kQuellKey);
    return kOk;
  });
  return ERROR_SUCCESS;
}

extern "C" UINT __stdcall CleanUpFiles(MSIHANDLE) {
  return GuardedAlwaysSucceeds([] { RemoveLeftoverFiles(); });
}
