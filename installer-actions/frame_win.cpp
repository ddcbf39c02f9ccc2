#include "frame_win.h"

#include <cstring>
#include <vector>

#include "handles_win.h"
#include "ksvmsi_strings.h"

namespace ksvmsi {
namespace {

HMODULE g_module = nullptr;

constexpr char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// Copies text with its terminator into buffer; false when it does not fit.
bool CopyOut(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// Reads a string value into the caller's buffer (size in bytes). The registry does not promise a
// terminator, so a value that fills the buffer without one does not count as read.
bool ReadValueInto(HKEY key, const char* name, char* buffer, DWORD size) {
  if (!buffer || size == 0) return false;
  DWORD got = size;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &got) !=
      ERROR_SUCCESS)
    return false;
  if (got > 0 && buffer[got - 1] == '\0') return true;
  if (got < size) {
    buffer[got] = '\0';
    return true;
  }
  return false;
}

// The registered folder under the CurrentVersion key, or the default folder created now and
// registered there. A default folder that exists already is not registered and answers false.
bool RegisteredOrNewFolder(UINT name_id, const std::string& default_folder, char* buffer,
                           DWORD size) {
  std::string value_name;
  if (!LoadText(name_id, kHelperStringCapacity, &value_name)) return false;
  {
    RegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_QUERY_VALUE, key.receive()) ==
            ERROR_SUCCESS &&
        ReadValueInto(key.get(), value_name.c_str(), buffer, size))
      return true;
  }
  if (default_folder.empty() || !CreateDirectoryA(default_folder.c_str(), nullptr)) return false;
  RegKey key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, const_cast<char*>(""), 0,
                      KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, key.receive(),
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LONG written = RegSetValueExA(key.get(), value_name.c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(default_folder.c_str()),
                                      static_cast<DWORD>(default_folder.size() + 1));
  if (!CopyOut(default_folder, buffer, size)) return false;
  return written == ERROR_SUCCESS;
}

}  // namespace

HMODULE Module() {
  return g_module;
}
void SetModule(HMODULE module) {
  g_module = module;
}

bool QueryPlatformId(DWORD* platform_id) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
  if (!GetVersionExA(&info)) return false;
  *platform_id = info.dwPlatformId;
  return true;
}

int GetPlatform() {
  static int platform = -1;
  if (platform < 0) {
    DWORD id = 0;
    platform = 0;
    if (QueryPlatformId(&id)) {
      if (id == VER_PLATFORM_WIN32_WINDOWS) platform = 1;
      if (id == VER_PLATFORM_WIN32_NT) platform = 2;
    }
  }
  return platform;
}

bool LoadText(UINT id, int capacity, std::string* text) {
  std::vector<char> buffer(capacity, '\0');
  const int length = LoadStringA(Module(), id, buffer.data(), capacity);
  if (length <= 0) return false;
  text->assign(buffer.data(), length);
  return true;
}

void DebugText(const std::string& text) {
  OutputDebugStringA(text.c_str());
}

bool GetProgramFilesDir(char* buffer, DWORD size) {
  // Default: the Windows folder's drive root followed by "Program Files" (C:\WINDOWS gives
  // C:\Program Files).
  char windows[MAX_PATH] = {};
  std::string folder;
  const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
  if (length >= 3 && length < MAX_PATH) folder = std::string(windows, 3) + "Program Files";
  return RegisteredOrNewFolder(kIdProgramFilesValue, folder, buffer, size);
}

bool GetCommonFilesDir(char* buffer, DWORD size) {
  char program_files[260] = {};
  std::string folder;
  if (GetProgramFilesDir(program_files, sizeof program_files))
    folder = std::string(program_files) + "\\Common Files";
  return RegisteredOrNewFolder(kIdCommonFilesValue, folder, buffer, size);
}

bool GetSharedMakerDir(char* buffer, DWORD size) {
  std::string key_name, value_name;
  if (LoadText(kIdSharedUsageKey, kHelperStringCapacity, &key_name) &&
      LoadText(kIdSharedUsageValue, kHelperStringCapacity, &value_name)) {
    RegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_QUERY_VALUE, key.receive()) ==
            ERROR_SUCCESS &&
        ReadValueInto(key.get(), value_name.c_str(), buffer, size))
      return true;
  }
  char program_files[260] = {};
  if (!GetProgramFilesDir(program_files, sizeof program_files)) return false;
  return CopyOut(std::string(program_files) + "\\Aldrith", buffer, size);
}

}  // namespace ksvmsi
