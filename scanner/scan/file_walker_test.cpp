#include "scan/file_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan/scan_test_files.h"

namespace tarnex {
namespace {

class FileWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.exe", "a");
    dir_.Write("sub/b.txt", "b");
    dir_.Write("sub/deeper/c.dll", "c");
    dir_.Write(".hidden/d.exe", "d");
    dir_.Write(".e.exe", "e");  // a file starting with a dot is still a file
  }
  TempDir dir_;
};

TEST_F(FileWalkerTest, WalksFilesSkipsDotFoldersAndReportsParents) {
  TFileWalker w;
  w.RootFolder = dir_.root() + kSep;  // one trailing separator is removed
  w.Options = fiPath | fiRecurseFolders;
  std::vector<std::string> queried, files, folders;
  w.OnQueryFile = [&](const std::string& p, bool& accept) {
    EXPECT_TRUE(accept);  // preset
    queried.push_back(p);
    accept = p.find("b.txt") == std::string::npos;
  };
  w.OnFile = [&](const std::string& p) { files.push_back(p); };
  w.OnNewDirectory = [&](const std::string& f) { folders.push_back(f); };
  EXPECT_EQ(w.Run(), TWalkResult::kDone);

  std::sort(queried.begin(), queried.end());
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  const std::vector<std::string> all = {dir_.Path(".e.exe"), dir_.Path("a.exe"),
                                        dir_.Path("sub/b.txt"), dir_.Path("sub/deeper/c.dll")};
  EXPECT_EQ(queried, all);
  EXPECT_EQ(files, (std::vector<std::string>{all[0], all[1], all[3]}));
  // Entering sub reports the root; entering deeper reports sub.
  EXPECT_EQ(folders, (std::vector<std::string>{dir_.root(), dir_.Path("sub")}));
}

TEST_F(FileWalkerTest, BareNamesWithoutRecursion) {
  TFileWalker w;
  w.RootFolder = dir_.root();
  std::vector<std::string> files;
  w.OnFile = [&](const std::string& p) { files.push_back(p); };
  EXPECT_EQ(w.Run(), TWalkResult::kDone);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".e.exe", "a.exe"}));
}

TEST_F(FileWalkerTest, StopEndsAtNextEntryAndRunIsNotReentrant) {
  TFileWalker w;
  w.RootFolder = dir_.root();
  w.Options = fiPath | fiRecurseFolders;
  int files = 0;
  TWalkResult inner = TWalkResult::kDone;
  w.OnFile = [&](const std::string&) {
    ++files;
    inner = w.Run();
    w.Stop();
  };
  EXPECT_EQ(w.Run(), TWalkResult::kStopped);
  EXPECT_EQ(files, 1);
  EXPECT_EQ(inner, TWalkResult::kAlreadyRunning);
  // A stopped walker runs again from the start.
  files = 0;
  w.OnFile = [&](const std::string&) { ++files; };
  EXPECT_EQ(w.Run(), TWalkResult::kDone);
  EXPECT_EQ(files, 4);
}

TEST_F(FileWalkerTest, MissingRootWalksNothing) {
  TFileWalker w;
  w.RootFolder = dir_.Path("gone");
  int files = 0;
  w.OnFile = [&](const std::string&) { ++files; };
  EXPECT_EQ(w.Run(), TWalkResult::kDone);
  EXPECT_EQ(files, 0);
}

}  // namespace
}  // namespace tarnex
