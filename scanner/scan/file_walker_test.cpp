#include "scan/file_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/exe_query.h"
#include "platform/file_read.h"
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

// Files every walk must reach: a name outside the system's code page and a path deeper than
// MAX_PATH, each handed out under a path that opens the file; and a link to a folder up the
// tree, which is reported and not entered (no loop). Windows 9x keeps its ANSI walk, which
// reaches neither of the first two.
TEST_F(FileWalkerTest, HardToReachFilesAndLinkedFolders) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(dir_.root());
#ifdef _WIN32
  const bool reachable = platform::SystemPlatformId() == 2;
  // Made through the wide "\\?\" form: the plain one stops at MAX_PATH.
  const fs::path made = fs::path(L"\\\\?\\" + root.wstring());
#else
  const bool reachable = true;
  const fs::path made = root;
#endif
  fs::path deep = made / "long";
  for (int i = 0; i < 6; ++i) deep /= std::string(50, static_cast<char>('a' + i));
  fs::create_directories(deep);
  std::ofstream(deep / "deep.exe", std::ios::binary) << "deep";
  std::ofstream(made / fs::u8path(u8"\u30c8\u30ed\u30a4.exe"), std::ios::binary) << "troy";
  bool linked_made = true;
  try {
    fs::create_directory_symlink(root, root / "sub" / "loop");
  } catch (const fs::filesystem_error& e) {
    linked_made = false;  // no links on this file system
    std::cout << "no folder link: " << e.what() << "\n";
  }

  TFileWalker w;
  w.RootFolder = dir_.root();
  w.Options = fiPath | fiRecurseFolders;
  std::vector<std::string> linked;
  std::map<std::string, std::string> read;  // content -> path
  w.OnFile = [&](const std::string& p) {
    platform::ErrorCode error = 0;
    platform::SharedReadFile f = platform::SharedReadFile::Open(p, &error);
    char buffer[16] = {};
    const long n = f.is_open() ? f.ReadUpTo(buffer, sizeof buffer, &error) : -1;
    if (n > 0) read[std::string(buffer, static_cast<size_t>(n))] = p;
  };
  w.OnLinkedFolder = [&](const std::string& f) { linked.push_back(f); };
  EXPECT_EQ(w.Run(), TWalkResult::kDone);
  if (reachable) {
    ASSERT_EQ(read.count("deep"), 1u);
    EXPECT_GT(read["deep"].size(), 300u) << read["deep"];
    EXPECT_EQ(read.count("troy"), 1u);
  }
  EXPECT_EQ(read.count("a"), 1u);
  if (linked_made) {
    EXPECT_EQ(linked, std::vector<std::string>{dir_.Path("sub/loop")});
  }
}

}  // namespace
}  // namespace tarnex
