/*
 * Runs tables of cleaner arguments through ExpandDirTokens and SplitRootKey and compares the
 * results. Both are plain functions of their arguments, so the cases share no state and can stand
 * in any order.
 */
#include "scan/dir_tokens.h"

#include <gtest/gtest.h>

#include "scan/definitions.h"

namespace tarnex {
namespace {

// For "%windir%a%sysdir%b" the search for %sysdir% succeeds first: the token is cut out,
// "%windir%ab" is left, and the system directory goes in front. %windir% then stays as text.
TEST(ExpandDirTokens, PutsTheDirectoryInFrontWhereverTheTokenStood) {
  const std::string sys = "C:\\WINDOWS\\SYSTEM\\";
  const std::string win = "C:\\WINDOWS\\";
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"%sysdir%patch.exe", sys + "patch.exe"},
      {"%windir%win.ini", win + "win.ini"},
      {"sub\\%sysdir%x.dll", sys + "sub\\x.dll"},  // token in the middle
      {"%sysdir%a%sysdir%b", sys + "a%sysdir%b"},  // first occurrence only
      {"%windir%a%sysdir%b", sys + "%windir%ab"},  // sysdir wins, one token per argument
      {"%SYSDIR%x.exe", "%SYSDIR%x.exe"},          // case-sensitive
      {"c:\\plain\\path.exe", "c:\\plain\\path.exe"},
      {"", ""},
      {"%sysdir%", sys},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandDirTokens(c.in, sys, win), c.out) << c.in;
}

TEST(SplitRootKey, RecognisedPrefixesGiveTheKeyPathAndRoot) {
  struct Case {
    const char* in;
    const char* path;
    const char* name;
    uint32_t key;
  } cases[] = {
      {"HKLM\\Software\\Run", "\\Software\\Run", "HKEY_LOCAL_MACHINE", 0x80000002u},
      {"HKCU\\Software\\X", "\\Software\\X", "HKEY_CURRENT_USER", 0x80000001u},
      {"HKCR\\exefile", "\\exefile", "HKEY_CLASSES_ROOT", 0x80000000u},
      {"HKCC\\Display", "\\Display", "HKEY_CURRENT_CONFIG", 0x80000005u},
      {"HKLM", "", "HKEY_LOCAL_MACHINE", 0x80000002u},
  };
  for (const Case& c : cases) {
    // Values no root has, so a case passes only if the call really set both outputs.
    std::string name = "sentinel";
    uint32_t key = 7;
    EXPECT_EQ(SplitRootKey(c.in, &name, &key), c.path) << c.in;
    EXPECT_EQ(name, c.name) << c.in;
    EXPECT_EQ(key, c.key) << c.in;
  }
}

TEST(SplitRootKey, UnknownPrefixGivesEmptyPathAndLeavesRootAlone) {
  // Near misses: wrong case, an unlisted root, the long form of a root name, a text shorter than
  // four characters, and nothing.
  for (const char* in : {"hklm\\Software", "HKU\\x", "HKEY_LOCAL_MACHINE\\x", "HKL", ""}) {
    std::string name = "kept";
    uint32_t key = 42;
    EXPECT_EQ(SplitRootKey(in, &name, &key), "") << in;
    EXPECT_EQ(name, "kept") << in;
    EXPECT_EQ(key, 42u) << in;
  }
}

}  // namespace
}  // namespace tarnex
