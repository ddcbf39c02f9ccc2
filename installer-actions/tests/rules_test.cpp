// The rules of the custom actions that need no system: result codes, text rules, dependency
// lists. Built and run natively as well as under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dependency_list.h"
#include "results.h"
#include "text_rules.h"

namespace {

using namespace ksvmsi;

// Zero stays zero. Any other code keeps its low 16 bits under 0x8007: 1060 is 0x424 and gives
// 0x80070424, while 0x12345 loses its top digit and gives 0x80072345.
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
  // Only the sign bit matters: 0x7FFFFFFF still counts as success, and from 0x80000000 on the
  // result is 1603, the installer's fatal error.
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

// Case is ignored, and the folder itself counts as within. An empty folder must give false,
// although an empty prefix would match every path.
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

// Only spaces at the two ends go; inner spaces and tabs stay.
TEST(TextRules, TrimSpaces) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"    ", ""},
               {"Anna", "Anna"}, {"  Anna  ", "Anna"},
               {" A b ", "A b"}, {"\tAnna\t", "\tAnna\t"},
               {" x", "x"},      {"x ", "x"}};
  for (const auto& c : cases) {
    // TrimSpaces changes its argument, so it gets a copy of the table's text.
    std::string text = c.in;
    TrimSpaces(text);
    EXPECT_EQ(text, c.out) << "input \"" << c.in << "\"";
  }
}

TEST(TextRules, InstallPathRules) {
  // The samples sit on both sides of each limit: 3 fails and 4 passes, 73 passes and 74 fails.
  for (size_t length : {0, 3, 4, 72, 73, 74, 259}) {
    EXPECT_EQ(InstallPathLengthOk(std::string(length, 'a')), length > 3 && length <= 73) << length;
  }
  // A root is one letter of either case, a colon and a backslash; a slash, a digit or a missing
  // backslash fails.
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
  // The lead byte 0x81 is enough to fail, though the second byte, 0x40, is within seven bits.
  EXPECT_FALSE(IsSevenBit("C:\\\x81\x40"));
}

TEST(TextRules, OneTrailingBackslashGoes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""}, {"\\", ""}, {"C:\\a", "C:\\a"}, {"C:\\a\\", "C:\\a"}, {"C:\\a\\\\", "C:\\a\\"}};
  // Without a lead-byte test each byte is taken as a character of its own. Just one backslash
  // goes, so two at the end leave one.
  for (const auto& c : cases) EXPECT_EQ(WithoutTrailingBackslash(c.in, nullptr), c.out) << c.in;
  // After a lead byte the backslash is the second half of a double-byte character.
  auto lead_81 = [](unsigned char b) { return b == 0x81; };
  // The last backslash follows 0x81 and belongs to that character; cutting it off would leave half
  // a character behind.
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
  // sizeof counts the literal's own zero: 6 + 9 + 4 bytes for the names and 1 for the end mark
  // make 20.
  std::vector<std::string> names = ParseDependencyList(list, sizeof list);
  ASSERT_EQ(names, (std::vector<std::string>{"Tcpip", "quelldrv", "Afd"}));
  // Returns the index from 0, ignoring case. Whole names are compared, so the beginning of a name
  // gives -1.
  EXPECT_EQ(FindDependency(names, "QUELLDRV"), 1);
  EXPECT_EQ(FindDependency(names, "QUELL"), -1);
  // The length is given because a std::string made from the bare literal would stop at the first
  // zero.
  EXPECT_EQ(BuildDependencyList(names), std::string("Tcpip\0quelldrv\0Afd\0\0", 20));
  EXPECT_EQ(BuildDependencyList({}), std::string("\0", 1));

  // Empty lists, and lists cut short without their end mark, read only what is there.
  EXPECT_TRUE(ParseDependencyList("\0\0", 2).empty());
  EXPECT_TRUE(ParseDependencyList(nullptr, 10).empty());
  // Eight bytes end inside "Afd", so the last name is what was there, "Af".
  EXPECT_EQ(ParseDependencyList("Tcpip\0Af", 8), (std::vector<std::string>{"Tcpip", "Af"}));
  // Cuts the list at every possible length, from nothing to all 20 bytes; no cut may produce an
  // extra name.
  for (size_t size = 0; size <= sizeof list; ++size) {
    EXPECT_LE(ParseDependencyList(list, size).size(), 3u) << size;
  }
}

}  // namespace
