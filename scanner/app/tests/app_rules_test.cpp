// Rules of the program that need no window: command-line switches and arguments, the system's
// display names, and the command lines of the programs it starts.
#include <algorithm>
#include <string>
#include <vector>

#include "command_line.h"
#include "gtest/gtest.h"
#include "launch.h"
#include "options_rules.h"
#include "system_facts.h"

TEST(CommandLine, SwitchesAreFoundAnywhereAndCaseMatters) {
  struct Case {
    const char* line;
    bool silent, backup, autoclean, update;
  } cases[] = {
      {"tarnex.exe", false, false, false, false},
      {"tarnex.exe /x", true, false, false, false},
      {"tarnex.exe /X /B /C /U", false, false, false, false},
      {"tarnex.exe /b /c", false, true, true, false},
      {"tarnex.exe /u", true, false, false, true},
      // Inside a path argument the switch still counts.
      {"tarnex.exe c:\\dir/xyz\\file.exe", true, false, false, false},
      {"tarnex.exe \"c:\\my/bin\\a.exe\"", false, true, false, false},
  };
  for (const Case& c : cases) {
    TCommandLine cl = ParseCommandLine(c.line);
    EXPECT_EQ(cl.silent, c.silent) << c.line;
    EXPECT_EQ(cl.backup, c.backup) << c.line;
    EXPECT_EQ(cl.autoclean, c.autoclean) << c.line;
    EXPECT_EQ(cl.update, c.update) << c.line;
  }
}

TEST(CommandLine, ArgumentsSplitAtBlanksQuotesGroupAndScanItemsHaveNoSlash) {
  TCommandLine cl = ParseCommandLine(
      "\"C:\\Program Files\\tarnex.exe\"  /x \"c:\\my files\\a b.exe\"\tc:\\x.com "
      "c:\\a/b.exe");
  std::vector<std::string> want = {"/x", "c:\\my files\\a b.exe", "c:\\x.com", "c:\\a/b.exe"};
  EXPECT_EQ(cl.args, want);
  std::vector<std::string> items = {"c:\\my files\\a b.exe", "c:\\x.com"};
  EXPECT_EQ(cl.ScanItems(), items);
  EXPECT_TRUE(cl.HasArguments());

  EXPECT_FALSE(ParseCommandLine("\"C:\\Program Files\\tarnex.exe\"   ").HasArguments());
  EXPECT_FALSE(ParseCommandLine("").HasArguments());
}

TEST(SystemFacts, PlatformNames) {
  struct Case {
    unsigned platform, major, minor;
    const char* name;
  } cases[] = {
      {0, 3, 1, "Windows 3.1"},
      {1, 4, 10, "Windows 98"},
      {1, 4, 0, "Windows 95"},
      {1, 4, 90, "Windows 95"},
      {2, 4, 0, "Windows NT"},
      {2, 5, 1, "Windows2000"},
      {2, 6, 1, ""},
      {2, 3, 51, ""},
      {3, 5, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlatformName(c.platform, c.major, c.minor), c.name)
        << c.platform << " " << c.major << "." << c.minor;
}

TEST(SystemFacts, VersionTextKeepsTheLowSixteenBitsOfTheBuild) {
  EXPECT_EQ(VersionText(4, 10, 0x040A08AE, ""), "4.10 (2222.)");
  EXPECT_EQ(VersionText(5, 1, 2600, "Service Pack 3"), "5.1 (2600.Service Pack 3)");
}

TEST(Launch, NotepadGetsTheLogFileAsOneQuotedArgument) {
  EXPECT_EQ(NotepadCommand("C:\\Program Files\\Tarnex\\logfile.txt"),
            "notepad \"C:\\Program Files\\Tarnex\\logfile.txt\"");
  EXPECT_EQ(NotepadCommand("c:\\log.txt & del c:\\x"), "notepad \"c:\\log.txt & del c:\\x\"");
}

// Only the system's own folders are looked in: the system folder first, then the Windows folder
// (where Windows 9x keeps notepad); nothing else, however the search path runs.
TEST(Launch, NotepadIsTheSystemsOwn) {
  const std::string sys = "C:\\WINNT\\system32\\", win = "C:\\WINNT\\";
  struct Case {
    std::vector<std::string> present;
    std::string want;
  } cases[] = {
      {{sys + "notepad.exe", win + "notepad.exe"}, sys + "notepad.exe"},
      {{win + "notepad.exe"}, win + "notepad.exe"},
      {{"notepad.exe", ".\\notepad.exe", "C:\\Tarnex\\notepad.exe"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const std::string got = SystemNotepadPath(sys, win, [&](const std::string& p) {
      asked.push_back(p);
      return std::find(c.present.begin(), c.present.end(), p) != c.present.end();
    });
    EXPECT_EQ(got, c.want);
    for (const std::string& p : asked) EXPECT_TRUE(p == sys + "notepad.exe" || p == win + "notepad.exe") << p;
  }
  // A folder the system did not give is not looked in (no bare "notepad.exe").
  EXPECT_EQ(SystemNotepadPath("", "", [](const std::string&) { return true; }), "");
}

TEST(Launch, UpdaterLiesBesideTheProgram) {
  EXPECT_EQ(UpdaterCommand("C:\\Tar nex\\", ""), "\"C:\\Tar nex\\kelvlive.exe\"");
  EXPECT_EQ(UpdaterCommand("C:\\Tarnex\\", "/silent"), "\"C:\\Tarnex\\kelvlive.exe\" /silent");
}

// A log size typed outside 100..1000 is clamped to the range, as the arrows do, never dropped.
TEST(OptionsRules, LogSizeTypedOutsideTheRangeIsClamped) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"300", 300}, {"100", 100}, {"1000", 1000}, {"99", 100},    {"0", 100},
      {"1001", 1000}, {"99999999999999", 1000}, {"-5", 100}, {"", 250}, {"abc", 250},
  };
  for (const auto& c : cases) EXPECT_EQ(LogSizeFromText(c.text, 250), c.expected) << c.text;
}
