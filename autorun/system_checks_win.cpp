#include "system_checks_win.h"

#include <memory>
#include <vector>

#include "handles_win.h"
#include "launcher_rules.h"

namespace cdstart {

bool IsNtPlatform() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;  // the 148-byte ANSI form
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

namespace {

struct SidDeleter {
  void operator()(PSID sid) const { FreeSid(sid); }
};

// The token to judge: the thread's when it impersonates, else the process's.
KernelHandle OpenCallerToken() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return KernelHandle(token);
  if (GetLastError() == ERROR_NO_TOKEN && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return KernelHandle(token);
  return KernelHandle();
}

// NT 4 has no membership check of its own: walk the token's groups, counting only an enabled
// group that is not marked for deny only, which is what the system's check does.
bool TokenGroupsHoldEnabled(PSID admins) {
  KernelHandle token = OpenCallerToken();
  if (!token) return false;
  DWORD size = 0;
  if (GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &size) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  std::vector<BYTE> buf(size);
  if (!GetTokenInformation(token.get(), TokenGroups, buf.data(), size, &size)) return false;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const SID_AND_ATTRIBUTES& g = groups->Groups[i];
    if (EqualSid(g.Sid, admins))
      return (g.Attributes & SE_GROUP_ENABLED) && !(g.Attributes & SE_GROUP_USE_FOR_DENY_ONLY);
  }
  return false;
}

}  // namespace

bool IsAdministrator() {
  if (!IsNtPlatform()) return true;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID raw = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &raw))
    return false;
  std::unique_ptr<void, SidDeleter> admins(raw);
  // The system's own check (Windows 2000 and later) honours deny-only groups; looked up at run
  // time because Windows 9x and NT 4 lack it and a static import would stop the program loading.
  using CheckFn = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  auto check = advapi ? reinterpret_cast<CheckFn>(
                            reinterpret_cast<void*>(GetProcAddress(advapi, "CheckTokenMembership")))
                      : nullptr;
  if (check) {
    BOOL member = FALSE;
    return check(nullptr, admins.get(), &member) && member;
  }
  return TokenGroupsHoldEnabled(admins.get());
}

namespace {

void Consider(const Version& v, Version* best) {
  if (VersionGreater(v, *best)) *best = v;
}

}  // namespace

uint32_t FindHighestVersion(HKEY root, const std::string& path) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return 0;
  RegKey key(raw);
  Version best;
  bool descend = true;
  for (DWORD index = 0;; ++index) {
    char name[1024];
    DWORD len = sizeof name;
    if (RegEnumKeyExA(key.get(), index, name, &len, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    Version v;
    if (ParseVersionName(name, &v)) {
      descend = false;
      Consider(v, &best);
    } else if (descend) {
      if (uint32_t found = FindHighestVersion(root, path + "\\" + name))
        Consider(UnpackVersion(found), &best);
    }
  }
  return PackVersion(best);
}

bool AntivirusAtLeast(uint32_t major, uint32_t minor) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Aldrith\\InstalledApps", 0, KEY_READ, &raw) !=
      ERROR_SUCCESS)
    return false;
  bool installed;
  {
    RegKey key(raw);
    // Only the presence of either value as a string counts, not what it says.
    auto has_string = [&](const char* name) {
      char buf[260];
      DWORD size = sizeof buf, type = REG_NONE;
      return RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buf),
                              &size) == ERROR_SUCCESS &&
             type == REG_SZ;
    };
    installed = has_string("VMX") || has_string("VMX95");
  }
  if (!installed) return false;
  Version v = UnpackVersion(FindHighestVersion(HKEY_LOCAL_MACHINE, "Software\\Aldrith\\Virmex"));
  return v.major > major || (v.major == major && v.minor >= minor);
}

}  // namespace cdstart
