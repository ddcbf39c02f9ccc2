// Start-up file repair against the prefix's real win.ini, system.ini, c:\config.sys,
// c:\autoexec.bat, winstart.bat, wininit.ini and pending renames (clean_restart_test.sh runs this
// in a throwaway copy of the prefix, then restarts it for the AfterRestart checks).
#include "clean/startup_repair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "clean_test_util.h"
#include "platform/text_lines.h"

namespace tarnex {
namespace {

// Renames at restart through the system's own list exist on the NT platform only; where the
// system reports Windows 9x (the win98 prefixes imitate it), MoveFileExA fails as it does there.
bool SystemIsNt() {
  return (GetVersion() & 0x80000000u) == 0;
}

constexpr DWORD kProtect = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

TEST(StartupLines, SplitsEveryLineBreakAndJoinsWithCrLf) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r\n\r\nc", {"a", "b", "", "c"}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SplitLines(c.text), c.lines) << c.text;
  }
  EXPECT_EQ(JoinStartupLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(RemoveFromIniValue, TakesTheFirstWholeEntryOutOfTheRealIniFiles) {
  const std::string winini = WinDir() + "win.ini";
  const std::string sysini = WinDir() + "system.ini";
  struct Case {
    std::string ini, section, key, before, text, after;
  } cases[] = {
      // Full path followed by another program: the blank and the other program stay.
      {winini, "windows", "run", "C:\\X\\evil.exe other.exe", "C:\\X\\evil.exe", " other.exe"},
      // Only the first occurrence goes.
      {winini, "windows", "load", "a.exe evil.exe evil.exe", "evil.exe", "a.exe  evil.exe"},
      // Case matters.
      {winini, "windows", "run", "EVIL.EXE", "evil.exe", "EVIL.EXE"},
      // A shell value without the text is left as it is.
      {sysini, "boot", "shell", "Explorer.exe", "evil.exe", "Explorer.exe"},
      // The ini functions give values without their trailing blanks.
      {sysini, "boot", "drivers", "mmsystem.dll evil.drv", "evil.drv", "mmsystem.dll"},
      // An empty text occurs nowhere.
      {sysini, "boot", "drivers", "mmsystem.dll", "", "mmsystem.dll"},
      // Only a whole entry is taken: never a name inside another name or the tail of a path.
      {sysini, "boot", "shell", "explorer.exe", "plorer.exe", "explorer.exe"},
      {winini, "windows", "run", "C:\\X\\evil.exe", "evil.exe", "C:\\X\\evil.exe"},
      {winini, "windows", "load", "noevil.exe,evil.exe other", "evil.exe", "noevil.exe, other"},
      {winini, "windows", "run", "a.exe \"C:\\P F\\x.exe\" b", "C:\\P F\\x.exe", "a.exe \"\" b"},
      {sysini, "boot", "drivers", "x=evil.drv\tb.drv", "evil.drv", "x=\tb.drv"},
  };
  for (const Case& c : cases) {
    SetIniValue(c.ini, c.section, c.key, c.before);
    SetFileAttributesA(c.ini.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(RemoveFromIniValue(c.ini, c.section, c.text, c.key));
    EXPECT_EQ(IniValue(c.ini, c.section, c.key), c.after) << c.key << ": " << c.before;
    EXPECT_EQ(Attributes(c.ini) & kProtect, 0u) << c.ini;
  }
  // A missing key stays missing.
  RemoveIniKey(winini, "windows", "load");
  EXPECT_TRUE(RemoveFromIniValue(winini, "windows", "evil.exe", "load"));
  EXPECT_EQ(IniValue(winini, "windows", "load"), "<none>");
}

class StartupFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = StartupFiles(WinDir());
    for (const std::string& f : files_) {
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(f.c_str());
    }
  }
  void TearDown() override {
    for (const std::string& f : files_) {
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(f.c_str());
    }
  }
  // No work file of a rewrite may stay behind in c:\ or the Windows folder.
  static int WorkFiles() {
    int n = 0;
    for (const std::string& dir : {std::string("C:\\"), WinDir()})
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("tnx", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
          ++n;
      }
    return n;
  }
  std::vector<std::string> files_;  // config.sys, autoexec.bat, winstart.bat
};

TEST_F(StartupFilesTest, DeletesEveryLineHoldingTheTextFromEachExistingFile) {
  // Three lines hold the name as an entry and go; one holds it in other letters, one only inside
  // another file's name and one as the tail of another folder's file: they stay.
  WriteAll(files_[0],
           "DEVICE=evil.exe\r\nFILES=40\r\nINSTALL=evil.exe /q\r\nDEVICE=EVIL.EXE\r\n"
           "DEVICE=noevil.exe\r\nDEVICE=C:\\X\\evil.exe\r\nrem evil.exe");
  SetFileAttributesA(files_[0].c_str(), kProtect);
  // autoexec.bat is missing: skipped, not created.
  WriteAll(files_[2], "@echo off\nevil.exe\rpath c:\\");
  EXPECT_TRUE(RemoveStartupLines(WinDir(), "evil.exe"));
  EXPECT_EQ(ReadAll(files_[0]),
            "FILES=40\r\nDEVICE=EVIL.EXE\r\nDEVICE=noevil.exe\r\nDEVICE=C:\\X\\evil.exe\r\n");
  EXPECT_EQ(Attributes(files_[0]) & kProtect, 0u);
  EXPECT_FALSE(Exists(files_[1]));
  EXPECT_EQ(ReadAll(files_[2]), "@echo off\r\npath c:\\\r\n");
  EXPECT_EQ(WorkFiles(), 0);

  // An empty text deletes nothing, but the files are written back all the same.
  WriteAll(files_[1], "a\nb");
  EXPECT_TRUE(RemoveStartupLines(WinDir(), ""));
  EXPECT_EQ(ReadAll(files_[1]), "a\r\nb\r\n");
}

// A file that cannot be read ends the repair at once with False; files not yet reached stay
// untouched.
TEST_F(StartupFilesTest, UnreadableFileStopsTheRepair) {
  WriteAll(files_[0], "evil.exe\r\nFILES=40\r\n");
  WriteAll(files_[1], "evil.exe\r\necho on\r\n");
  WriteAll(files_[2], "evil.exe\r\n");
  {
    HeldFile lock(files_[1], 0);
    ASSERT_TRUE(lock.ok());
    EXPECT_FALSE(RemoveStartupLines(WinDir(), "evil.exe"));
  }
  EXPECT_EQ(ReadAll(files_[0]), "FILES=40\r\n");
  EXPECT_EQ(ReadAll(files_[1]), "evil.exe\r\necho on\r\n");
  EXPECT_EQ(ReadAll(files_[2]), "evil.exe\r\n");
  EXPECT_EQ(WorkFiles(), 0);
}

// A file that can be read but not replaced keeps its whole old text: the new text is written
// beside it and never over it.
TEST_F(StartupFilesTest, FileThatCannotBeReplacedKeepsItsWholeText) {
  const std::string text = "DEVICE=evil.exe\r\n" + std::string(100000, 'x') + "\r\nFILES=40\r\n";
  WriteAll(files_[0], text);
  {
    HeldFile reader(files_[0], FILE_SHARE_READ);  // no sharing of write or delete
    ASSERT_TRUE(reader.ok());
    EXPECT_FALSE(RemoveStartupLines(WinDir(), "evil.exe"));
  }
  EXPECT_EQ(ReadAll(files_[0]), text);
  EXPECT_EQ(WorkFiles(), 0);
}

// Names of the restart checks: made here, looked at by AfterRestart.* after "wineboot -r".
std::string RebootFolder() {
  return "C:\\clean tests\\restart\\";
}

class ScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wininit_ = WinDir() + "wininit.ini";
    std::filesystem::create_directories(RebootFolder());
  }
  std::string Make(const std::string& name) {
    const std::string path = RebootFolder() + name;
    WriteAll(path, name);
    return path;
  }
  void RemoveWininit() {
    SetFileAttributesA(wininit_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(wininit_.c_str());
  }
  std::string wininit_;
};

TEST_F(ScheduleTest, ExistingWininitWithoutFinalBreakGetsItsLineOnALineOfItsOwn) {
  RemoveWininit();
  WriteAll(wininit_, "[Rename]\r\nNUL=C:\\OLD.TMP");
  const std::string gone = Make("deleted too.exe");
  ScheduleAtReboot(1, WinDir(), "nul", gone);
  EXPECT_EQ(ReadAll(wininit_), "[Rename]\r\nNUL=C:\\OLD.TMP\r\nnul=" + ShortPath(gone) + "\r\n");
  DeleteFileA(wininit_.c_str());
  DeleteFileA(gone.c_str());
}

TEST_F(ScheduleTest, PendingRenamesOnPlatform2) {
  if (!SystemIsNt()) GTEST_SKIP() << "the system reports Windows 9x";
  const std::string gone = Make("long name deleted at restart.exe");
  const std::string moved = Make("long name renamed at restart.exe");
  const std::string target = RebootFolder() + "renamed at restart.exe";
  std::vector<std::string> expected = PendingRenames();
  ScheduleAtReboot(2, WinDir(), "nul", gone);
  ScheduleAtReboot(2, WinDir(), target, moved);
  expected.insert(expected.end(), {"\\??\\" + ShortPath(gone), "", "\\??\\" + ShortPath(moved),
                                   "!\\??\\" + target});
  const std::string wininit = ReadAll(wininit_);
  const std::vector<std::string> got = PendingRenames();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // The system may mark the target of a rename with "!" (replace existing) or not.
    std::string want = expected[i];
    if (!want.empty() && want[0] == '!' && got[i].rfind("!", 0) != 0) want.erase(0, 1);
    EXPECT_EQ(got[i], want) << i;
  }
  EXPECT_EQ(ReadAll(wininit_), wininit);
}

TEST_F(ScheduleTest, OtherPlatformsScheduleNothing) {
  const std::string kept = Make("kept.exe");
  const std::vector<std::string> pending = PendingRenames();
  const std::string wininit = ReadAll(wininit_);
  ScheduleAtReboot(0, WinDir(), "nul", kept);
  EXPECT_EQ(PendingRenames(), pending);
  EXPECT_EQ(ReadAll(wininit_), wininit);
}

// Runs last of the schedules: its wininit.ini is the one the restart performs.
TEST_F(ScheduleTest, WininitGetsRenameLinesOnPlatform1) {
  const std::string gone = Make("long name deleted by wininit.exe");
  const std::string moved = Make("long name renamed by wininit.exe");
  const std::string target = RebootFolder() + "renamed by wininit.exe";
  const std::vector<std::string> pending = PendingRenames();
  RemoveWininit();
  ScheduleAtReboot(1, WinDir(), "nul", gone);
  EXPECT_EQ(ReadAll(wininit_), "[Rename]\r\nnul=" + ShortPath(gone) + "\r\n");
  EXPECT_NE(ShortPath(gone), gone);
  // A second line is appended, with no second header; a target that does not exist yet is used
  // as given.
  ScheduleAtReboot(1, WinDir(), target, moved);
  EXPECT_EQ(ReadAll(wininit_), "[Rename]\r\nnul=" + ShortPath(gone) + "\r\n" + target + "=" +
                                   ShortPath(moved) + "\r\n");
  EXPECT_EQ(PendingRenames(), pending);
}

// Run by clean_restart_test.sh after "wineboot -r" with CLEAN_AFTER_RESTART set.
class AfterRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("CLEAN_AFTER_RESTART")) GTEST_SKIP() << "runs after the prefix restart";
  }
};

TEST_F(AfterRestart, ScheduledDeletionsAndRenamesWereDone) {
  const std::string dir = RebootFolder();
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {dir + "long name deleted by wininit.exe", false},
      {dir + "long name renamed by wininit.exe", false},
      {dir + "renamed by wininit.exe", true},
      {dir + "kept.exe", true},
      // Left by the clean engine's test, which runs after these: a trojan file it could not
      // remove (its ".zi3" name was taken) goes at the restart; the copy stays.
      {"C:\\clean tests\\WhatCannotBeDoneNowIsScheduledForTheRestart\\stuck trojan.exe", false},
      {"C:\\clean tests\\WhatCannotBeDoneNowIsScheduledForTheRestart\\stuck trojan.exe.zi3", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Exists(c.path), c.exists) << c.path;
  if (SystemIsNt()) {
    for (const Case& c : {Case{dir + "long name deleted at restart.exe", false},
                          Case{dir + "long name renamed at restart.exe", false},
                          Case{dir + "renamed at restart.exe", true}})
      EXPECT_EQ(Exists(c.path), c.exists) << c.path;
    EXPECT_EQ(ReadAll(dir + "renamed at restart.exe"), "long name renamed at restart.exe");
  }
  EXPECT_EQ(ReadAll(dir + "renamed by wininit.exe"), "long name renamed by wininit.exe");
  EXPECT_TRUE(PendingRenames().empty());
}

}  // namespace
}  // namespace tarnex
