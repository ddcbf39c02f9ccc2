// The shared rules of the custom actions and what the DLL carries: exports by decorated name,
// string table, version block, platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dependency_list.h"
#include "frame_win.h"
#include "ksvmsi_strings.h"
#include "results.h"
#include "test_support_win.h"
#include "text_rules.h"

namespace {

using namespace ksvmsi;

TEST(Results, ToHresultAndInstallerResult) {
  const struct {
    uint32_t code;
    uint32_t hr;
  } codes[] = {{0, 0},
               {2, 0x80070002u},
               {5, 0x80070005u},
               {1060, 0x80070424u},
               {0x12345, 0x80072345u},
               {0xFFFFFFFFu, 0x8007FFFFu}};
  for (const auto& c : codes) {
    EXPECT_EQ(static_cast<uint32_t>(ToHresult(c.code)), c.hr) << "code " << c.code;
  }
  const struct {
    uint32_t hr;
    uint32_t result;
  } results[] = {{0, 0},
                 {1, 0},
                 {0x7FFFFFFFu, 0},
                 {0x80000000u, 1603},
                 {0x80004005u, 1603},
                 {0x80070002u, 1603}};
  for (const auto& r : results) {
    EXPECT_EQ(ToInstallerResult(static_cast<Hresult>(r.hr)), r.result) << std::hex << r.hr;
  }
}

TEST(TextRules, IsWithinFolder) {
  const struct {
    const char* folder;
    const char* path;
    bool within;
  } cases[] = {
      {"", "C:\\WINDOWS", false},
      {"C:\\WINDOWS", "", false},
      {"", "", false},
      {"C:\\WINDOWS", "C:\\WINDOWS", true},
      {"C:\\WINDOWS", "c:\\windows\\system", true},
      {"c:\\Windows", "C:\\WINDOWS\\Fendral", true},
      {"C:\\WINDOWS", "C:\\WINDOWSX", true},  // a plain prefix test
      {"C:\\WINDOWS", "C:\\WIND", false},
      {"C:\\WINDOWS", "D:\\WINDOWS", false},
      {"C:\\Programs\\Fendral", "C:\\Programs", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWithinFolder(c.folder, c.path), c.within)
        << "folder \"" << c.folder << "\" path \"" << c.path << "\"";
  }
}

TEST(TextRules, TrimSpaces) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"    ", ""},
               {"Anna", "Anna"}, {"  Anna  ", "Anna"},
               {" A b ", "A b"}, {"\tAnna\t", "\tAnna\t"},
               {" x", "x"},      {"x ", "x"}};
  for (const auto& c : cases) {
    std::string text = c.in;
    TrimSpaces(text);
    EXPECT_EQ(text, c.out) << "input \"" << c.in << "\"";
  }
}

TEST(TextRules, InstallPathRules) {
  for (size_t length : {0, 3, 4, 72, 73, 74, 259}) {
    EXPECT_EQ(InstallPathLengthOk(std::string(length, 'a')), length > 3 && length <= 73) << length;
  }
  const struct {
    const char* path;
    bool root;
  } roots[] = {{"C:\\", true},  {"c:\\x", true},    {"Z:\\", true},
               {"1:\\", false}, {"C:/", false},     {"CC\\", false},
               {"C:", false},   {"\\\\x\\", false}, {"", false}};
  for (const auto& r : roots) EXPECT_EQ(HasDriveRoot(r.path), r.root) << r.path;
  const struct {
    const char* path;
    bool fails;
  } spaces[] = {{"C:\\a \\ b", true}, {"C:\\a \\b", false},   {"C:\\a\\ b", false},
                {"C:\\ab", false},    {"C:\\ a \\ b", false},  // only the first "\ " counts
                {" \\ ", true}};
  for (const auto& c : spaces) EXPECT_EQ(SpaceBeforeFirstBackslashSpace(c.path), c.fails) << c.path;
  EXPECT_TRUE(IsSevenBit("C:\\Programs\\Fendral ~1"));
  EXPECT_FALSE(IsSevenBit("C:\\Fendr\xE4l"));
  EXPECT_FALSE(IsSevenBit("C:\\\x81\x40"));
}

TEST(TextRules, OneTrailingBackslashGoes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""}, {"\\", ""}, {"C:\\a", "C:\\a"}, {"C:\\a\\", "C:\\a"}, {"C:\\a\\\\", "C:\\a\\"}};
  for (const auto& c : cases) EXPECT_EQ(WithoutTrailingBackslash(c.in, nullptr), c.out) << c.in;
  // After a lead byte the backslash is the second half of a double-byte character.
  auto lead_81 = [](unsigned char b) { return b == 0x81; };
  EXPECT_EQ(WithoutTrailingBackslash("C:\\\x81\\", lead_81), "C:\\\x81\\");
  EXPECT_EQ(WithoutTrailingBackslash("C:\\a\\", lead_81), "C:\\a");
}

TEST(TextRules, DefaultNameLength) {
  for (size_t length : {0, 1, 4, 32, 33}) {
    EXPECT_EQ(DefaultNameOk(std::string(length, 'n')), length >= 1 && length <= 32) << length;
  }
}

TEST(DependencyList, ParseBuildAndFind) {
  const char list[] = "Tcpip\0quelldrv\0Afd\0";  // with the literal's zero: the end mark
  std::vector<std::string> names = ParseDependencyList(list, sizeof list);
  ASSERT_EQ(names, (std::vector<std::string>{"Tcpip", "quelldrv", "Afd"}));
  EXPECT_EQ(FindDependency(names, "QUELLDRV"), 1);
  EXPECT_EQ(FindDependency(names, "QUELL"), -1);
  EXPECT_EQ(BuildDependencyList(names), std::string("Tcpip\0quelldrv\0Afd\0\0", 20));
  EXPECT_EQ(BuildDependencyList({}), std::string("\0", 1));

  // Empty lists, and lists cut short without their end mark, read only what is there.
  EXPECT_TRUE(ParseDependencyList("\0\0", 2).empty());
  EXPECT_TRUE(ParseDependencyList(nullptr, 10).empty());
  EXPECT_EQ(ParseDependencyList("Tcpip\0Af", 8), (std::vector<std::string>{"Tcpip", "Af"}));
  for (size_t size = 0; size <= sizeof list; ++size) {
    EXPECT_LE(ParseDependencyList(list, size).size(), 3u) << size;
  }
}

TEST(Dll, EveryExportByItsDecoratedName) {
  ASSERT_NE(ksvmsi_test::LoadKsvmsi(), nullptr);
  for (const char* name : {"_DllMain@12",
                           "_DumpProperties@4",
                           "_LoadProperties@4",
                           "_KSVInstallQUELLDRV@4",
                           "_KSVUninstallQUELLDRV@4",
                           "_KSVCreateQUELLDRVDependencies@4",
                           "_KSVDeleteQUELLDRVDependencies@4",
                           "_KSVDeleteFilters@4",
                           "_KSVDetectMsTCPIP@4",
                           "_KSVDetectGWK@4",
                           "_KSVPrevVerCheck@4",
                           "_KSVNeedWintdist@4",
                           "_KSVCheckInstallPath@4",
                           "_KSVCheckNameAndPassword@4",
                           "_KSVIsInstallRunning@4",
                           "_KSVRemoveBackslashFromInstallDir@4",
                           "_KSVRemoveBackslashFromCommonFilesDir@4",
                           "_KSVRemoveBackslashFromCommonAppDataDir@4",
                           "_KSVShutdown@4",
                           "_KSVCloseIntegrator@4",
                           "_CleanRegistry@4",
                           "_CleanUpFiles@4",
                           "_KSVInstallSF@4",
                           "_KSVUninstallSF@4",
                           "_KSVFixupSF@4",
                           "_KSVDetectUserType@4"}) {
    EXPECT_NE(GetProcAddress(ksvmsi_test::LoadKsvmsi(), name), nullptr) << name;
  }
  // Undecorated names are not exported.
  EXPECT_EQ(GetProcAddress(ksvmsi_test::LoadKsvmsi(), "DumpProperties"), nullptr);
}

TEST(Dll, StringTableInLanguage1033) {
  HMODULE dll = ksvmsi_test::LoadKsvmsi();
  ASSERT_NE(dll, nullptr);
  const char* texts[] = {nullptr,
                         "{C0DA9CA0-758C-11d3-9778-005004D12CC3}",
                         "{C0DA9CA1-758C-11d3-9778-005004D12CC3}",
                         "{C0DA9CA2-758C-11d3-9778-005004D12CC3}",
                         "Fendral - Programmaktualisierungen",
                         "Fendral - URL-Aktualisierungen",
                         "Fendral - Sicherheitsaktualisierungen",
                         "Fendral",
                         "1.0",
                         "German",
                         "Fendral - URL",
                         "Fendral - Andere",
                         "ProgramFilesDir",
                         "CommonFilesDir",
                         "Software\\Aldrith\\SharedUsage",
                         "Location1"};
  SetModule(dll);
  for (UINT id = 1; id <= 15; ++id) {
    std::string text;
    ASSERT_TRUE(LoadText(id, 128, &text)) << "string " << id;
    EXPECT_EQ(text, texts[id]) << "string " << id;
  }
  std::string none;
  EXPECT_FALSE(LoadText(16, 128, &none));
  // Strings 1 to 15 live in block 1 (ids 0..15) of the string resources, language 1033.
  EXPECT_NE(FindResourceExA(dll, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(1), 1033), nullptr);
  SetModule(nullptr);
}

TEST(Dll, VersionBlockSaysUsEnglishAndWesternCodePage) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(ksvmsi_test::LoadKsvmsi(), path, MAX_PATH);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);
  char* name = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\OriginalFilename",
                             reinterpret_cast<void**>(&name), &length));
  EXPECT_STREQ(name, "ksvmsi.dll");
}

TEST(Platform, MatchesThePrefixAndIsCached) {
  const char* prefix = std::getenv("SUITE_PREFIX");
  if (!prefix) GTEST_SKIP() << "SUITE_PREFIX not set";
  const int expected = std::string(prefix) == "win98" ? 1 : 2;
  EXPECT_EQ(GetPlatform(), expected);
  EXPECT_EQ(GetPlatform(), expected);
}

}  // namespace
