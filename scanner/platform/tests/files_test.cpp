// Replacing a file: whole or not at all, also where the system has no one-step replace (Windows
// 9x, whose behaviour the win98 test prefixes imitate).
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/dir_walk.h"

namespace {

class RenameOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = platform::MakeTempFile(platform::TempDirectory(), "rot");
    ASSERT_FALSE(base.empty());
    platform::RemoveFile(base);
    dir_ = base + ".d";
    ASSERT_TRUE(std::filesystem::create_directory(dir_)) << dir_;
  }
  void TearDown() override {
    for (const std::string& name : Names()) platform::RemoveFile(Path(name));
    std::error_code ignored;
    std::filesystem::remove(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + platform::kPathSeparator + name; }
  void Write(const std::string& name, const std::string& text) {
    std::FILE* f = platform::OpenFile(Path(name), "wb", false);
    ASSERT_NE(f, nullptr) << name;
    ASSERT_TRUE(platform::WriteAll(f, text.data(), text.size()).ok());
    ASSERT_TRUE(platform::CloseFile(f).ok());
  }
  std::string Read(const std::string& name) const {
    std::string text;
    if (std::FILE* f = platform::OpenFile(Path(name), "rb", false)) {
      char buf[256];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    uint32_t error = 0;
    platform::DirList list = platform::DirList::Open(dir_, &error);
    platform::DirEntry e;
    while (list.Next(&e))
      if (e.kind == platform::EntryKind::kFile) names.insert(e.name);
    return names;
  }
  std::string dir_;
};

TEST_F(RenameOverTest, ReplacesWholeOrLeavesTheOldFileWhole) {
  Write("target.txt", "old text");
  Write("fresh.tmp", "new text");
  EXPECT_TRUE(platform::RenameOver(Path("fresh.tmp"), Path("target.txt")).ok());
  EXPECT_EQ(Read("target.txt"), "new text");
  EXPECT_EQ(Names(), std::set<std::string>{"target.txt"}) << "no side file may stay behind";

  // The new file cannot take the old one's place: the old one stays as it was, alone.
  const platform::FileStatus status = platform::RenameOver(Path("missing.tmp"), Path("target.txt"));
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.kind, platform::kFailNotFound);
  EXPECT_EQ(Read("target.txt"), "new text");
  EXPECT_EQ(Names(), std::set<std::string>{"target.txt"});

  // No old file: the new one simply takes the name.
  Write("fresh.tmp", "first text");
  EXPECT_TRUE(platform::RenameOver(Path("fresh.tmp"), Path("other.txt")).ok());
  EXPECT_EQ(Read("other.txt"), "first text");
  EXPECT_EQ(Names(), (std::set<std::string>{"other.txt", "target.txt"}));
}

}  // namespace
