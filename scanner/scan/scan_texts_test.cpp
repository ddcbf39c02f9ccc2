/*
 * Checks the scan's texts first, then the calls that the window mapper makes from a scan's facts.
 * The text tests call the formatting functions directly with values at their limits. The mapper
 * test feeds facts to a TScanWindowMapper that writes into a recording display, then compares the
 * whole list of recorded lines, so a missing, extra or reordered call fails. Paths pass through
 * Native so that the same cases hold with either separator.
 */
#include "scan/scan_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dir_walk.h"

namespace tarnex {
namespace {

// Cases are written with "\"; on POSIX the separator is "/".
std::string Native(std::string s) {
  // Works on the by-value copy, so callers can pass literals; where the separator is already "\"
  // the text comes back unchanged.
  for (char& c : s)
    if (c == '\\') c = platform::kPathSeparator;
  return s;
}

// Traces the loop that drops leading folders. The first path has 12 characters; each cut leaves 9,
// then 7, then 5. Limit 8 therefore stops at "b\c.exe", while limit 5 goes on to "c.exe". With
// limit 100 nothing is cut, so the drive shows twice. A name without a separator stays whole even
// above its limit, since the loop has nowhere left to cut.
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
  // Both input and expectation are converted, and the path and limit are printed to tell which row
  // failed.
  for (const auto& c : cases)
    EXPECT_EQ(ShortenPath(Native(c.path), c.limit), Native(c.shown)) << c.path << " " << c.limit;
}

TEST(ScanTextsTest, FileLineShortensAbove50Characters) {
  // 3 characters for the drive, 40 for the folder, 7 for the separator and name.
  const std::string fifty = Native("C:\\" + std::string(40, 'f') + "\\abcdef");  // 50 characters
  // An ASSERT, because the two checks below sit on the boundary only if this length is exact.
  ASSERT_EQ(fifty.size(), 50u);
  EXPECT_EQ(FileLineText(fifty), fifty);
  const std::string fifty_one = fifty + "g";
  // 51 characters go to ShortenPath with limit 46. Dropping "C:\" leaves 48, still too long, so
  // the folder of 40 goes as well and only the name remains.
  EXPECT_EQ(FileLineText(fifty_one), Native("C:\\...\\abcdefg"));
}

TEST(ScanTextsTest, StatisticsFormats) {
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(42), "42");
  // Minutes are padded with a space and seconds with a zero, hence the leading blank in the
  // expected text.
  EXPECT_EQ(TickElapsedText(7), " 0 minute(s) and 07 second(s)");
  EXPECT_EQ(TickElapsedText(735), "12 minute(s) and 15 second(s)");
  EXPECT_EQ(TimeLeftText(100, 5.0), " 1 minute(s) and 40 second(s) @ 5.0 files/s");
  EXPECT_EQ(TimeLeftText(61, 123.456), " 1 minute(s) and 01 second(s) @ 123.5 files/s");
  // Item scans pad the seconds with a space instead, which gives two blanks before the 5.
  EXPECT_EQ(ItemElapsedText(65), " 1 minutes and  5 seconds");
  // A drive scan within 1 second reports the number of files as its speed.
  EXPECT_EQ(DriveScanStatusText(37, 0, 0), "37 files scanned in 0m:0s @ 37 files/s");
  // Below 2 seconds the speed is the file count printed as a whole number; from 2 seconds on it
  // has one decimal.
  EXPECT_EQ(DriveScanStatusText(37, 1, 37), "37 files scanned in 0m:1s @ 37 files/s");
  // The rate comes from the sum of rates, not from the files done: 1250 / 125 = 10.0, where 1200 /
  // 125 would give 9.6.
  EXPECT_EQ(DriveScanStatusText(1200, 125, 1250), "1200 files scanned in 2m:5s @ 10.0 files/s");
  // 3 / 4 = 0.75, shown as 0.8: the drive status divides as floating point.
  EXPECT_EQ(DriveScanStatusText(3, 4, 3), "3 files scanned in 0m:4s @ 0.8 files/s");
  EXPECT_EQ(ItemScanStatusText(500, 10), "500 files scanned in 0m:10s @ 50 files/s");
  // Zero seconds takes the file count as the speed, which avoids a division by zero.
  EXPECT_EQ(ItemScanStatusText(7, 0), "7 files scanned in 0m:0s @ 7 files/s");
  // Item scans divide as integers, so 7 / 3 shows as 2.
  EXPECT_EQ(ItemScanStatusText(7, 3), "7 files scanned in 0m:3s @ 2 files/s");
}

}  // namespace
}  // namespace tarnex

namespace tarnex {
namespace {

// What the scan window shows, one "Kind:value" line per call of the display.
class ShownLines : public TScanDisplay {
 public:
  void SetFileInfo(const std::string& t) override { lines.push_back("FileInfo:" + t); }
  void SetGaugeMax(int m) override { lines.push_back("GaugeMax:" + std::to_string(m)); }
  void SetGaugePos(int p) override { lines.push_back("GaugePos:" + std::to_string(p)); }
  // Steps are recorded as lines here, so their place among the other calls is checked too.
  void StepGauge(int by) override { lines.push_back("Step:" + std::to_string(by)); }
  void SetFilesScanned(const std::string& t) override { lines.push_back("Files:" + t); }
  void SetElapsedTime(const std::string& t) override { lines.push_back("Elapsed:" + t); }
  void SetTimeLeft(const std::string& t) override { lines.push_back("Left:" + t); }
  void SetArchiveLine(const std::string& t) override { lines.push_back("Arc:" + t); }
  void SetArchiveGauge(int p) override { lines.push_back("ArcGauge:" + std::to_string(p)); }
  void ShowArchiveGauge(bool on) override { lines.push_back(on ? "ArcShow" : "ArcHide"); }
  void SetStopCaption(const std::string& c) override { lines.push_back("Caption:" + c); }
  void SetAnimation(bool on) override { lines.push_back(on ? "Anim:on" : "Anim:off"); }
  void EnableFoundButtons() override { lines.push_back("Buttons"); }
  // Answers from the flag without adding a line, so asking does not disturb the expected lists.
  bool IsMinimized() override { return minimized; }
  std::vector<std::string> lines;
  bool minimized = false;
};

TEST(ScanWindowMapperTest, FactsBecomeTheWindowsLines) {
  const std::string folder = Native("C:\\games");
  // 69 characters, long enough for the file line to be shortened.
  const std::string item = Native("C:\\" + std::string(60, 'x') + "\\a.exe");
  const std::string archive = Native("C:\\games\\pack.zip");
  const std::string member27 = "dir/" + std::string(19, 'x') + ".exe";  // 27 characters
  const struct {
    const char* name;
    // Receives the display as well as the mapper, so a case can set the window's state before
    // reporting facts.
    std::function<void(TScanWindowMapper&, ShownLines&)> facts;
    std::vector<std::string> shown;
  } cases[] = {
      {"drive scan up to its examining pass",
       [](TScanWindowMapper& m, ShownLines&) {
         // Only stores the kind, so the expected lines begin with those of ScanShown.
         m.ScanStarted(TScanKind::kDrive);
         m.ScanShown();
         m.MemoryScanStarted();
         m.CountingStarted(2);
         m.DriveCounted();
         m.DriveCounted();
         // The gauge changes from counting 2 drives to counting 300 files, so its maximum is set
         // anew and its position goes back to 0.
         m.Counted(300);
       },
       {"GaugePos:0", "Anim:on", "FileInfo:Scanning active memory... one moment",
        "FileInfo:Gathering system information... one moment", "GaugeMax:2", "GaugePos:0", "Step:1",
        "Step:1", "GaugeMax:300", "GaugePos:0"}},
      {"a walk: folder line and one step per file",
       [&](TScanWindowMapper& m, ShownLines&) {
         m.FolderEntered(folder);
         m.FileWalked();
         m.FileWalked();
       },
       {"FileInfo:" + folder, "Step:1", "Step:1"}},
      {"a walk while minimised: no folder line",
       [&](TScanWindowMapper& m, ShownLines& d) {
         // Being minimised suppresses the folder line only; the gauge still steps for each file.
         d.minimized = true;
         m.FolderEntered(folder);
         m.FileWalked();
       },
       {"Step:1"}},
      {"an item: its shortened line, the count and the item elapsed time",
       [&](TScanWindowMapper& m, ShownLines&) {
         // The progress values are files done, files in total, elapsed seconds and the sum of
         // rates.
         m.ItemStarted({3, 10, 65, 0}, item);
       },
       {"Step:1", "FileInfo:" + FileLineText(item), "Files:3",
        "Elapsed: 1 minutes and  5 seconds"}},
      {"a tick: count, elapsed time and the estimate",
       [](TScanWindowMapper& m, ShownLines&) {
         // Rate 50 / 10 = 5 files a second; (1000 - 500) / 5 = 100 seconds left, which is 1 minute
         // 40.
         m.ElapsedTick({500, 1000, 10, 50});
       },
       {"Files:500", "Elapsed: 0 minute(s) and 10 second(s)",
        "Left: 1 minute(s) and 40 second(s) @ 5.0 files/s"}},
      {"a tick with whole minutes left keeps the estimate shown",
       [](TScanWindowMapper& m, ShownLines&) {
         // 600 files left at 5 a second make 120 seconds. The remainder by 60 is 0, so SetTimeLeft
         // is not called and the display keeps its earlier text.
         m.ElapsedTick({500, 1100, 10, 50});
       },
       {"Files:500", "Elapsed: 0 minute(s) and 10 second(s)"}},
      {"a tick with no rate yet: no estimate",
       [](TScanWindowMapper& m, ShownLines&) {
         // A rate of 0 returns before the division by it, after count and elapsed time have been
         // set.
         m.ElapsedTick({0, 100, 3, 0});
       },
       {"Files:0", "Elapsed: 0 minute(s) and 03 second(s)"}},
      {"a tick before the first second shows nothing",
       [](TScanWindowMapper& m, ShownLines&) {
         m.ElapsedTick({7, 100, 0, 0});
       },
       {}},
      {"the end of a drive scan with finds",
       [](TScanWindowMapper& m, ShownLines&) {
         m.ScanStarted(TScanKind::kDrive);
         // The gauge jumps to the total of 7 though 5 files were done, because the scan is
         // reported complete.
         m.ScanCompleted({5, 7, 1, 0}, 2, true);
       },
       {"Caption:&Close", "GaugePos:7", "Anim:off", "Left:", "FileInfo:Scan completed.",
        "Buttons"}},
      {"the end of a dropped-item scan without finds: the gauge stays",
       [](TScanWindowMapper& m, ShownLines&) {
         m.ScanStarted(TScanKind::kDropped);
         m.ScanCompleted({5, 7, 1, 0}, 0, true);
       },
       {"Caption:&Close", "Anim:off", "Left:", "FileInfo:Scan completed."}},
      {"the end of a command-line scan with a find",
       [](TScanWindowMapper& m, ShownLines&) {
         m.ScanStarted(TScanKind::kCommandLine);
         m.ScanCompleted({2, 2, 0, 0}, 1, true);
       },
       {"Caption:&Close", "GaugePos:2", "Anim:off", "Left:", "FileInfo:Scan completed.",
        "Buttons"}},
      {"the end of a stopped scan: the gauge stays and the line says so",
       [](TScanWindowMapper& m, ShownLines&) {
         m.ScanStarted(TScanKind::kCommandLine);
         // With `complete` false the gauge is not moved to 21001, and no finds means no "Buttons"
         // line.
         m.ScanCompleted({1, 21001, 2, 0}, 0, false);
       },
       {"Caption:&Close", "Anim:off", "Left:", "FileInfo:Scan interrupted."}},
      {"the memory scan: the gauge counts the running programs",
       [](TScanWindowMapper& m, ShownLines&) {
         m.MemoryListed(3);
         m.ProgramExamined();
         m.ProgramExamined();
       },
       {"GaugeMax:3", "GaugePos:0", "Step:1", "Step:1"}},
      {"a file that is no archive: only the archive gauge starts over",
       [](TScanWindowMapper& m, ShownLines&) { m.ArchiveChecked(); },
       {"ArcGauge:0"}},
      {"an archive unpacked: member lines, its percent, then line and gauge go",
       [&](TScanWindowMapper& m, ShownLines&) {
         m.ArchiveChecked();
         m.ArchiveEntered();
         m.ArchiveMember(archive, "a.exe");
         m.ArchiveProgress(40);
         // 2 + 27 = 29 characters, so the "d/" is cut off and the last 27 follow the dots.
         m.ArchiveMember(archive, "d/" + member27);
         m.ArchiveProgress(100);
         m.ArchiveLeft();
       },
       {"ArcGauge:0", "ArcShow", "Arc:pack.zip -> a.exe", "ArcGauge:40",
        "Arc:pack.zip -> ..." + member27, "ArcGauge:100", "Arc:", "ArcHide"}},
      {"a member name of 27 characters is shown whole",
       [&](TScanWindowMapper& m, ShownLines&) { m.ArchiveMember(archive, member27); },
       {"Arc:pack.zip -> " + member27}},
      {"a stop cancels the unpacking: line and gauge go at once, and again at the end",
       [&](TScanWindowMapper& m, ShownLines&) {
         m.ArchiveEntered();
         m.ArchiveMember(archive, "a.exe");
         m.ArchiveProgress(10);
         // Cancelling runs the same code as leaving, so the pair "Arc:", "ArcHide" appears twice;
         // repeating it must do no harm.
         m.ArchiveCancelled();
         m.ArchiveLeft();
       },
       {"ArcShow", "Arc:pack.zip -> a.exe", "ArcGauge:10", "Arc:", "ArcHide", "Arc:", "ArcHide"}},
      {"a trojan cleaned: its name, the gauge counting its entries, the end line",
       [](TScanWindowMapper& m, ShownLines&) {
         m.CleanStarted("Evil", 2);
         m.CleanEntryDone();
         m.CleanEntryDone();
         m.CleanCompleted();
       },
       {"FileInfo:Evil", "GaugeMax:2", "GaugePos:0", "Step:1", "Step:1",
        "FileInfo:Clean completed"}},
  };
  for (const auto& c : cases) {
    // A new display and mapper for each case: the lines start empty and the scan kind of one case
    // cannot reach the next.
    ShownLines display;
    TScanWindowMapper mapper(display);
    c.facts(mapper, display);
    EXPECT_EQ(display.lines, c.shown) << c.name;
  }
}

}  // namespace
}  // namespace tarnex
