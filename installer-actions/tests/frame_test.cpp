// What the DLL carries: exports by decorated name, string table, version block; the platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame_win.h"
#include "ksvmsi_strings.h"
#include "test_support_win.h"

namespace {

using namespace ksvmsi;

// The number after "@" is the size of the arguments in bytes under 32-bit stdcall: 4 for the
// single argument of an action, 12 for the three of DllMain. GetProcAddress compares names
// exactly, including case, so a changed signature or a lost decoration makes the lookup fail.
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
    // An expectation, not an assertion, so one run lists every missing export.
    EXPECT_NE(GetProcAddress(ksvmsi_test::LoadKsvmsi(), name), nullptr) << name;
  }
  // Undecorated names are not exported.
  EXPECT_EQ(GetProcAddress(ksvmsi_test::LoadKsvmsi(), "DumpProperties"), nullptr);
}

TEST(Dll, StringTableInLanguage1033) {
  HMODULE dll = ksvmsi_test::LoadKsvmsi();
  ASSERT_NE(dll, nullptr);
  // Indexed by string id. Ids start at 1 here, so entry 0 is only a filler and is not compared.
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
  // LoadText takes its strings from the module set here; the null at the end undoes this for later
  // tests.
  SetModule(dll);
  for (UINT id = 1; id <= 15; ++id) {
    std::string text;
    ASSERT_TRUE(LoadText(id, 128, &text)) << "string " << id;
    EXPECT_EQ(text, texts[id]) << "string " << id;
  }
  std::string none;
  // The id after the last must be reported as missing. It would be in block 2, as a block holds 16
  // ids: 16 / 16 + 1 = 2.
  EXPECT_FALSE(LoadText(16, 128, &none));
  // Strings 1 to 15 live in block 1 (ids 0..15) of the string resources, language 1033.
  EXPECT_NE(FindResourceExA(dll, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(1), 1033), nullptr);
  SetModule(nullptr);
}

TEST(Dll, VersionBlockSaysUsEnglishAndWesternCodePage) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(ksvmsi_test::LoadKsvmsi(), path, MAX_PATH);
  DWORD handle = 0;
  // A size of 0 means that there is no version block, so it is checked before the buffer is made.
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
  // VerQueryValueA returns pointers into the block, so these stay valid only as long as the vector
  // does.
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // One entry is two 16-bit words, language and then code page, hence at least 4 bytes.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);
  char* name = nullptr;
  // The block's name is the same pair in hexadecimal: 0409 for US English and 04E4 for code page
  // 1252.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\OriginalFilename",
                             reinterpret_cast<void**>(&name), &length));
  EXPECT_STREQ(name, "ksvmsi.dll");
}

TEST(Platform, MatchesThePrefix) {
  const char* prefix = std::getenv("SUITE_PREFIX");
  // The skip leaves the test, so a null pointer does not reach the std::string below.
  if (!prefix) GTEST_SKIP() << "SUITE_PREFIX not set";
  // Only the exact text "win98" expects platform 1; any other prefix expects 2.
  const int expected = std::string(prefix) == "win98" ? 1 : 2;
  EXPECT_EQ(GetPlatform(), expected);
}

}  // namespace
