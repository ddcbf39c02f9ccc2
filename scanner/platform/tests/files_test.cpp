// Replacing a file: whole or not at all, also where the system has no one-step replace (Windows
// 9x, whose behaviour the win98 test prefixes imitate).
#include "platform/files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "temp_folder.h"

namespace {

class RenameOverTest : public TempFolderTest {};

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
