/*
 * Collects the system facts in one pass through the ANSI Windows calls. Each source is tested on
 * its own, so one that fails leaves its fields at their defaults and the rest are still read.
 */
#include <windows.h>

#include "system_facts.h"
#include "ui/handles.h"

namespace {

std::string ReadText(HKEY key, const char* name) {
  char buf[256] = "";
  // One byte is held back because a registry string may be stored without its terminating zero,
  // which is added below.
  DWORD size = sizeof buf - 1, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
      ERROR_SUCCESS)
    return "";
  buf[size < sizeof buf ? size : sizeof buf - 1] = '\0';
  return buf;
}

}  // namespace

TSystemFacts ReadSystemFacts() {
  TSystemFacts f;
  char buf[261];
  DWORD n = 16;
  if (GetComputerNameA(buf, &n)) f.computername = buf;
  n = 50;
  if (GetUserNameA(buf, &n)) f.username = buf;
  if (GetSystemDirectoryA(buf, sizeof buf)) f.sysdir = buf;
  if (GetWindowsDirectoryA(buf, sizeof buf)) f.windir = buf;

  OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  if (GetVersionExA(&vi)) {
    f.platform = vi.dwPlatformId;
    f.major = vi.dwMajorVersion;
    f.minor = vi.dwMinorVersion;
    f.build = vi.dwBuildNumber;
    f.servicepack = vi.szCSDVersion;
  }
  // The version must be read first: it picks the key, and a failed version call leaves platform 0
  // and so the non-NT path.
  const char* key_path = f.platform == VER_PLATFORM_WIN32_NT
                             ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                             : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, &raw) == ERROR_SUCCESS) {
    ui::RegKey key(raw);
    f.owner = ReadText(key.get(), "RegisteredOwner");
    f.organisation = ReadText(key.get(), "RegisteredOrganization");
  }
  return f;
}
