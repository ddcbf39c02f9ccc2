#include "scan/scan_texts.h"

#include <gtest/gtest.h>

#include "platform/dir_walk.h"

namespace tarnex {
namespace {

// Cases are written with "\"; on POSIX the separator is "/".
std::string Native(std::string s) {
  for (char& c : s)
    if (c == '\\') c = platform::kPathSeparator;
  return s;
}

TEST(ScanTextsTest, ShortenPath) {
  const struct {
    const char* path;
    int limit;
    const char* shown;
  } cases[] = {
      {"C:\\a\\b\\c.exe", 5, "C:\\...\\c.exe"},
      {"C:\\a\\b\\c.exe", 8, "C:\\...\\b\\c.exe"},
      {"C:\\a\\b\\c.exe", 100, "C:\\...\\C:\\a\\b\\c.exe"},  // short enough: nothing removed
      {"C:\\Program Files\\Some Vendor\\Some Product\\bin\\tool.exe", 46,
       "C:\\...\\Some Vendor\\Some Product\\bin\\tool.exe"},
      {"\\\\server\\share\\folder\\file.exe", 10, "\\...\\file.exe"},
      {"LongDrive\\x\\longfilename.exe", 3, "LongD...\\longfilename.exe"},  // drive part: 5 chars
      {"nobackslash.exe", 3, "...\\nobackslash.exe"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortenPath(Native(c.path), c.limit), Native(c.shown)) << c.path << " " << c.limit;
}

TEST(ScanTextsTest, FileLineShortensAbove50Characters) {
  const std::string fifty = Native("C:\\" + std::string(40, 'f') + "\\abcdef");  // 50 characters
  ASSERT_EQ(fifty.size(), 50u);
  EXPECT_EQ(FileLineText(fifty), fifty);
  const std::string fifty_one = fifty + "g";
  EXPECT_EQ(FileLineText(fifty_one), Native("C:\\...\\abcdefg"));
}

TEST(ScanTextsTest, StatisticsFormats) {
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(42), "42");
  EXPECT_EQ(TickElapsedText(7), " 0 minute(s) and 07 second(s)");
  EXPECT_EQ(TickElapsedText(735), "12 minute(s) and 15 second(s)");
  EXPECT_EQ(TimeLeftText(100, 5.0), " 1 minute(s) and 40 second(s) @ 5.0 files/sec");
  EXPECT_EQ(TimeLeftText(61, 123.456), " 1 minute(s) and 01 second(s) @ 123.5 files/sec");
  EXPECT_EQ(ItemElapsedText(65), " 1 minutes and  5 seconds");
  // A drive scan within 1 second reports the number of files as its speed.
  EXPECT_EQ(DriveScanStatusText(37, 0, 0), "37 files scanned in 0m:0s @ 37 files/s");
  EXPECT_EQ(DriveScanStatusText(37, 1, 37), "37 files scanned in 0m:1s @ 37 files/s");
  EXPECT_EQ(DriveScanStatusText(1200, 125, 1250), "1200 files scanned in 2m:5s @ 10.0 files/s");
  EXPECT_EQ(DriveScanStatusText(3, 4, 3), "3 files scanned in 0m:4s @ 0.8 files/s");
  EXPECT_EQ(ItemScanStatusText(500, 10), "500 files scanned in 0m:10s @ 50 files/s");
  EXPECT_EQ(ItemScanStatusText(7, 0), "7 files scanned in 0m:0s @ 7 files/s");
  EXPECT_EQ(ItemScanStatusText(7, 3), "7 files scanned in 0m:3s @ 2 files/s");
}

}  // namespace
}  // namespace tarnex
