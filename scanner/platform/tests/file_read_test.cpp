// Reading files whole and at offsets, through the shared-read open.
#include "platform/file_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace {

class FileReadTest : public TempFolderTest {
 protected:
  // Bytes that differ from one position to the next, so that a piece read twice or skipped shows.
  static std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return text;
  }
};

TEST_F(FileReadTest, ReadWholeFileGivesEveryByteOnce) {
  // Empty, one byte, just under, at and past the 64 KB read piece, and several pieces.
  for (size_t size :
       {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(3 * 65536 + 5)}) {
    const std::string want = Pattern(size);
    std::string got = "left over";
    platform::ErrorCode error = 1;
    Write("f.bin", want);
    ASSERT_TRUE(platform::ReadWholeFile(Path("f.bin"), &got, &error)) << size;
    EXPECT_EQ(got.size(), size);
    EXPECT_TRUE(got == want) << "content differs at size " << size;
  }
}

TEST_F(FileReadTest, ReadWholeFileRefusesWhatIsNoFile) {
  std::string got;
  platform::ErrorCode error = 0;
  EXPECT_FALSE(platform::ReadWholeFile(Path("missing.txt"), &got, &error));
  EXPECT_TRUE(platform::IsMissingFileError(error)) << error;

  ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));
  error = 1;
  EXPECT_FALSE(platform::ReadWholeFile(Path("folder"), &got, &error));
  EXPECT_EQ(error, 0u) << "a folder is no system failure";
}

TEST_F(FileReadTest, ReadAtGivesTheBytesAtTheOffset) {
  const std::string text = Pattern(300000);
  Write("r.bin", text);
  platform::SharedReadFile file = platform::SharedReadFile::Open(Path("r.bin"), nullptr);
  ASSERT_TRUE(file.is_open());
  platform::OpenFileFacts facts;
  ASSERT_TRUE(file.Query(&facts, nullptr));
  EXPECT_TRUE(facts.regular);
  EXPECT_FALSE(facts.directory);
  EXPECT_EQ(facts.size, text.size());

  const struct {
    uint64_t offset;
    size_t want, got;
  } cases[] = {
      {0, 16, 16},
      {70000, 5, 5},
      {299990, 100, 10},  // cut at the end
      {300000, 8, 0},
      {1ull << 33, 8, 0},       // at and far past the end
      {12345, 200000, 200000},  // backwards after a long read
  };
  for (const auto& c : cases) {
    std::string buf(c.want, '\0');
    ASSERT_EQ(file.ReadAt(c.offset, &buf[0], c.want), c.got) << c.offset;
    EXPECT_TRUE(
        buf.compare(0, c.got, text, size_t(std::min<uint64_t>(c.offset, text.size())), c.got) == 0)
        << "bytes at " << c.offset;
  }
}

TEST_F(FileReadTest, AFolderIsNoPlainFile) {
  ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));
  platform::SharedReadFile dir = platform::SharedReadFile::Open(Path("folder"), nullptr);
  ASSERT_TRUE(dir.is_open());
  platform::OpenFileFacts facts;
  ASSERT_TRUE(dir.Query(&facts, nullptr));
  EXPECT_TRUE(facts.directory);
  EXPECT_FALSE(facts.regular);
}

}  // namespace
