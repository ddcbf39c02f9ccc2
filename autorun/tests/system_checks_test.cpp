// The launcher's system checks against the prefix's real registry and tokens: the platform, the
// administrators test (also with a token whose Administrators group is deny-only), the highest
// version among version-named subkeys, and the installed antivirus version.
#include <shlwapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "antivirus_keys.h"
#include "gtest/gtest.h"
#include "system_checks_win.h"

using namespace cdstart;

namespace {

bool NtPrefix() {
  const char* p = std::getenv("SUITE_PREFIX");
  return p && std::string(p) == "nt";
}

void CreateKeys(HKEY root, const std::string& base, const std::vector<std::string>& subkeys) {
  for (const std::string& s : subkeys) {
    HKEY k = nullptr;
    std::string path = s.empty() ? base : base + "\\" + s;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS)
        << path;
    RegCloseKey(k);
  }
}

void SetString(HKEY root, const char* key, const char* name, const char* value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
  RegCloseKey(k);
}

}  // namespace

TEST(SystemChecks, PlatformAndAdministrator) {
  EXPECT_EQ(IsNtPlatform(), NtPrefix());
  EXPECT_TRUE(IsAdministrator());

  // The same user with the Administrators group made deny-only: no longer allowed to install
  // on NT (a hand-made walk of the group list would still find the group and say yes).
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process));
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                       0, 0, 0, 0, 0, 0, &admins));
  SID_AND_ATTRIBUTES disable{admins, 0};
  HANDLE restricted = nullptr, impersonation = nullptr;
  ASSERT_TRUE(CreateRestrictedToken(process, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted))
      << GetLastError();
  ASSERT_TRUE(DuplicateToken(restricted, SecurityImpersonation, &impersonation));
  ASSERT_TRUE(SetThreadToken(nullptr, impersonation));
  bool restricted_admin = IsAdministrator();
  RevertToSelf();
  EXPECT_EQ(restricted_admin, !NtPrefix());
  EXPECT_TRUE(IsAdministrator()) << "after reverting";
  CloseHandle(impersonation);
  CloseHandle(restricted);
  CloseHandle(process);
  FreeSid(admins);
}

TEST(SystemChecks, FindHighestVersion) {
  const std::string base = "Software\\CdstartTest\\Versions";
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    uint32_t want;
  } cases[] = {
      {"no key", {}, 0},
      {"empty key", {""}, 0},
      {"6.0 and 5.5", {"6.0", "5.5"}, 0x60000},
      {"only 5.5", {"5.5"}, 0x50005},
      {"numeric, not text order", {"10.2", "9.9"}, 0xA0002},
      {"minor compared as a number", {"6.10", "6.9"}, 0x6000A},
      {"names without a dot", {"6", "Settings"}, 0},
      {"nested below product folders", {"Alpha\\7.2", "Beta\\5.1"}, 0x70002},
      {"deeper nesting", {"Alpha\\Deep\\7.3"}, 0x70003},
      // Subkeys are listed in name order ("-" before digits before letters): after "5.0" no
      // later subkey is searched in depth.
      {"no descent after a version key", {"5.0", "Zeta\\9.0"}, 0x50000},
      {"descent before the first version key", {"-Base\\9.1", "5.0"}, 0x90001},
      {"parts cut to 16 bits", {"65537.3"}, 0x10003},
  };
  for (const Case& c : cases) {
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\CdstartTest");
    CreateKeys(HKEY_CURRENT_USER, base, c.keys);
    EXPECT_EQ(FindHighestVersion(HKEY_CURRENT_USER, base), c.want) << c.what;
  }
  SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\CdstartTest");
}

TEST(SystemChecks, AntivirusAtLeastSixReadsInstalledValuesThenVersions) {
  struct Case {
    const char* what;
    const char* value;  // installed-application value to set, or null
    std::vector<std::string> versions;
    bool want;
  } cases[] = {
      {"nothing installed", nullptr, {}, false},
      {"versions but no installed value", nullptr, {"7.0"}, false},
      {"VMX with 6.0", "VMX", {"6.0"}, true},
      {"VMX95 with 6.0", "VMX95", {"6.0"}, true},
      {"VMX with 5.5 only", "VMX", {"5.5"}, false},
      {"VMX with 6.0 and 5.5", "VMX", {"6.0", "5.5"}, true},
      {"VMX newer", "VMX", {"Engine\\7.1"}, true},
      {"VMX without versions", "VMX", {}, false},
      {"other value only", "VMX2000", {"6.0"}, false},
      {"VMX as a number", "#VMX", {"6.0"}, false},
      {"VMX as a number, VMX95 as text", "#VMX+VMX95", {"6.0"}, true},
  };
  for (const Case& c : cases) {
    ForgetAntivirus();
    // "#name" stores a number instead of a text; "+" joins two values.
    std::string values = c.value ? c.value : "";
    for (size_t start = 0; start < values.size();) {
      size_t plus = values.find('+', start);
      std::string v = values.substr(start, plus == std::string::npos ? plus : plus - start);
      start = plus == std::string::npos ? values.size() : plus + 1;
      if (v[0] == '#') {
        HKEY k = nullptr;
        DWORD one = 1;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAntivirusApps, 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr);
        RegSetValueExA(k, v.c_str() + 1, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        RegCloseKey(k);
      } else {
        SetString(HKEY_LOCAL_MACHINE, kAntivirusApps, v.c_str(), "C:\\Program Files\\Virmex");
      }
    }
    CreateKeys(HKEY_LOCAL_MACHINE, kAntivirusVersions, c.versions);
    EXPECT_EQ(AntivirusAtLeast(6, 0), c.want) << c.what;
  }
  ForgetAntivirus();
}
