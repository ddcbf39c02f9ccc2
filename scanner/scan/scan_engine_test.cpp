#include "scan/scan_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/exe_query.h"
#include "platform/local_clock.h"
#include "scan/fingerprint.h"
#include "scan/scan_test_files.h"
#include "scan/scan_test_recorder.h"
#include "scan/scan_texts.h"

namespace tarnex {
namespace {

const char kTrojanBody[] = "MZ this is a harmless made-up test trojan";
const char kOtherBody[] = "MZ another made-up test trojan";

class ScanEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.localpath = dir_.Mkdir("prog") + kSep;
    state_.options.logoptions.filename = state_.localpath + "logfile.txt";
    FillExtList(state_);
    trojan_fp_ = FingerprintOfBytes(kTrojanBody, sizeof kTrojanBody - 1);
    other_fp_ = FingerprintOfBytes(kOtherBody, sizeof kOtherBody - 1);
  }

  void AddTrojan(const std::string& name, const std::vector<std::string>& fingerprints) {
    ttrojanrec& t = state_.trojans.trojan[state_.trojans.count++];
    t.name = name;
    for (const auto& fp : fingerprints) t.fingerprints[t.fingerprintcount++] = fp;
    t.cleaners[t.cleanercount++].cleanid = kCleanFile;
    state_.trojans.fingerprintcount += t.fingerprintcount;
  }

  std::string Log() const { return dir_.Read(state_.options.logoptions.filename); }
  std::vector<std::string> Scanned() const {
    std::vector<std::string> s = state_.scannedfiles;
    std::sort(s.begin(), s.end());
    return s;
  }

  TempDir dir_;
  TEngineState state_;
  Recorder observer_;
  ProblemList problems_;
  std::string trojan_fp_, other_fp_;
};

// Every match goes to the clean list, in database order and stored order.
TEST_F(ScanEngineTest, CheckFileAddsEveryMatchInDatabaseOrder) {
  AddTrojan("Alpha", {other_fp_});
  AddTrojan("Beta", {trojan_fp_, other_fp_, trojan_fp_});
  AddTrojan("Gamma", {"0000", trojan_fp_});
  AddTrojan("Lower", {FingerprintOfBytes("x", 1), [&] {
                        std::string l = trojan_fp_;
                        for (char& c : l) c = static_cast<char>(std::tolower(c));
                        return l;
                      }()});
  TScanEngine engine(state_, observer_, problems_);
  const std::string path = dir_.Write("bad.exe", kTrojanBody);
  engine.CheckFile(path);

  EXPECT_EQ(observer_.Starting("Found:"), (std::vector<std::string>{"Found:Beta", "Found:Gamma"}));
  ASSERT_EQ(state_.cleanlist.count, 2);
  EXPECT_EQ(state_.cleanlist.recs[0].name, "Beta");
  EXPECT_EQ(state_.cleanlist.recs[0].count, 2);  // two fingerprints of Beta matched
  EXPECT_EQ(state_.cleanlist.recs[0].entries[1].primary, path);
  EXPECT_EQ(state_.cleanlist.recs[1].name, "Gamma");
  EXPECT_EQ(engine.FoundNames(), 2);
  const std::string log = Log();
  const size_t beta = log.find("Constructing Cleaner Record for Beta which was found in " + path);
  const size_t gamma = log.find("Constructing Cleaner Record for Gamma");
  ASSERT_NE(beta, std::string::npos);
  EXPECT_NE(log.find("Constructing Cleaner Record for Beta", beta + 1), std::string::npos);
  EXPECT_LT(beta, gamma);
  EXPECT_EQ(log.find("Lower"), std::string::npos);

  // An empty file never matches, even right after a trojan.
  engine.CheckFile(dir_.Write("empty.exe", ""));
  EXPECT_EQ(state_.cleanlist.count, 2);
  EXPECT_EQ(state_.cleanlist.recs[0].count, 2);
  EXPECT_FALSE(problems_.flag);
}

TEST_F(ScanEngineTest, SingleTests) {
  state_.exceptlist = {"evil.exe"};
  state_.options.ignore = {"c:\\windows\\temp\\", "", "log"};
  TScanEngine engine(state_, observer_, problems_);
  EXPECT_TRUE(engine.IsExcepted(std::string("x") + kSep + "evil.exe"));
#ifdef _WIN32
  EXPECT_TRUE(engine.IsExcepted("c:evil.exe"));  // after the drive colon
#else
  EXPECT_FALSE(engine.IsExcepted("x/c:evil.exe"));  // a colon is part of a POSIX name
  EXPECT_TRUE(engine.IsExcepted("x:y/evil.exe"));
#endif
  EXPECT_FALSE(engine.IsExcepted(std::string("x") + kSep + "Evil.exe"));
  EXPECT_FALSE(engine.IsExcepted("evil.exe.bak"));

  EXPECT_TRUE(engine.IsIgnored("c:\\"));                      // text inside an entry
  EXPECT_TRUE(engine.IsIgnored("c:\\windows\\temp\\x.exe"));  // entry inside the text
  EXPECT_TRUE(engine.IsIgnored(".log"));
  EXPECT_FALSE(engine.IsIgnored(""));                          // empty never matches
  EXPECT_FALSE(engine.IsIgnored("C:\\WINDOWS\\TEMP\\x.exe"));  // case-sensitive
  EXPECT_FALSE(engine.IsIgnored("d:\\"));

  EXPECT_TRUE(engine.HasScanExtension(".exe"));
  EXPECT_TRUE(engine.HasScanExtension(".html"));
  EXPECT_FALSE(engine.HasScanExtension(".EXE"));
  EXPECT_FALSE(engine.HasScanExtension("exe"));
  EXPECT_FALSE(engine.HasScanExtension(""));
  EXPECT_EQ(state_.extlist.size(), 17u);
}

// A folder walked with the full chain: exceptions, ignore entries both ways, extension list,
// archive hook and the executable test by content.
TEST_F(ScanEngineTest, FolderWalkTestChain) {
  const std::string lroot = [&] {
    std::string r = dir_.root();
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
  }();
  state_.options.ignore = {lroot + kSep + "windows" + kSep + "temp" + kSep, ".log"};
  state_.exceptlist = {"evil.exe"};
  const std::string scan = "scan";
  dir_.Write("scan/a.exe", "plain");
  dir_.Write("scan/UPPER.EXE", kTrojanBody);
  dir_.Write("scan/notes.txt", "MZ but only text");
  dir_.Write("scan/data.txt", "PK not a program");
  dir_.Write("scan/trace.log", kTrojanBody);
  dir_.Write("scan/deep/evil.exe", kTrojanBody);
  dir_.Write("scan/.git/hidden.exe", kTrojanBody);
  dir_.Write("scan/sub/b.dll", "b");
  AddTrojan("Test.Trojan", {trojan_fp_});

  // The folder entry "<root>\windows\temp\" ignores files in <root> itself (its folder occurs in
  // the entry) and everything under it; here the scan root is one level down, so check both.
  dir_.Write("windows/temp/x.exe", kTrojanBody);
  dir_.Write("top.exe", kTrojanBody);

  int archive_calls = 0;
  for (bool stealth : {false, true}) {
    state_.options.scanstealth = stealth;
    state_.scannedfiles.clear();
    TScanEngine engine(state_, observer_, problems_);
    engine.ArchiveScan = [&](TScanEngine&, const std::string&) { ++archive_calls; };
    engine.ExamineItem(dir_.Path(scan));
    engine.ExamineItem(dir_.root());  // only the part outside scan/ matters below
    std::vector<std::string> expected = {dir_.Path("scan/UPPER.EXE"), dir_.Path("scan/a.exe"),
                                         dir_.Path("scan/sub/b.dll")};
    if (stealth) expected.push_back(dir_.Path("scan/notes.txt"));
    // The second walk covers scan/ again plus prog/ (log file, .txt); windows/temp and top.exe
    // are ignored.
    std::vector<std::string> got = Scanned();
    got.erase(std::unique(got.begin(), got.end()), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << "stealth " << stealth;
  }
  EXPECT_EQ(archive_calls, 0);  // scanzips off
  EXPECT_FALSE(problems_.flag);

  state_.options.scanzips = true;
  state_.options.scanstealth = false;
  std::vector<std::string> archives;
  TScanEngine engine(state_, observer_, problems_);
  engine.ArchiveScan = [&](TScanEngine&, const std::string& p) { archives.push_back(p); };
  engine.ExamineItem(dir_.Path(scan));
  std::sort(archives.begin(), archives.end());
  EXPECT_EQ(archives,
            (std::vector<std::string>{dir_.Path("scan/data.txt"), dir_.Path("scan/notes.txt")}));
}

#ifdef _WIN32
// On Windows NT the executable test is the system's executable-type query, not the first bytes.
TEST_F(ScanEngineTest, StealthOnNtAsksTheSystem) {
  if (platform::SystemPlatformId() != 2) GTEST_SKIP() << "Windows 9x prefix";
  const char* windir = std::getenv("WINDIR");
  ASSERT_NE(windir, nullptr);
  const std::string program = std::string(windir) + "\\notepad.exe";
  std::filesystem::copy_file(program, dir_.Path("prog.txt"));
  dir_.Write("fake.txt", "MZ but no program");
  state_.platform = 2;
  state_.options.scanstealth = true;
  TScanEngine engine(state_, observer_, problems_);
  EXPECT_TRUE(engine.QueryFile(dir_.Path("prog.txt")));
  EXPECT_FALSE(engine.QueryFile(dir_.Path("fake.txt")));
  state_.platform = 1;
  EXPECT_TRUE(engine.QueryFile(dir_.Path("fake.txt")));
}
#endif

// The name decides before any file is opened (none of these files exists), and a file the
// content test cannot read is rejected without a problem report.
TEST_F(ScanEngineTest, QueryFileDecidesByNameFirstAndFailsSilently) {
  state_.exceptlist = {"keep.exe"};
  state_.options.scanstealth = true;
  state_.platform = 1;
  TScanEngine engine(state_, observer_, problems_);
  const struct {
    const char* name;
    bool accept;
  } cases[] = {
      {"KEEP.EXE", false},  // the exception test sees the lower-cased name
      {"gone.exe", true},   // a scanned extension: accepted unopened
      {"gone.txt", false},  // the content test cannot read it
      {"gone", false},
  };
  for (const auto& c : cases) EXPECT_EQ(engine.QueryFile(dir_.Path(c.name)), c.accept) << c.name;
  EXPECT_TRUE(problems_.lines.empty());
  EXPECT_EQ(observer_.Starting("Problem:"), std::vector<std::string>{});
}

// Entering a subfolder shows the folder being listed, unless the application is minimised.
TEST_F(ScanEngineTest, FolderLineOnlyWhenNotMinimized) {
  dir_.Write("scan/sub/a.exe", "a");
  for (bool minimized : {false, true}) {
    class Window : public Recorder {
     public:
      explicit Window(bool m) : minimized_(m) {}
      bool IsMinimized() override { return minimized_; }

     private:
      bool minimized_;
    } window(minimized);
    TScanEngine engine(state_, window, problems_);
    engine.ExamineItem(dir_.Path("scan"));
    EXPECT_EQ(window.Starting("FileInfo:"),
              minimized ? std::vector<std::string>{}
                        : std::vector<std::string>{"FileInfo:" + FileLineText(dir_.Path("scan"))})
        << "minimized " << minimized;
  }
}

// The memory scan runs the NT variant on platform 2 and the Windows 9x one otherwise; a failing
// step ends the scan at once and quietly.
TEST_F(ScanEngineTest, DriveScanMemoryStep) {
  for (const auto& [platform, variant] : {std::pair{0, 1}, {1, 1}, {2, 2}}) {
    state_.platform = platform;
    int ran = 0;
    TScanEngine engine(state_, observer_, problems_);
    engine.MemoryScan = [&](TScanEngine&, int p) { ran = p; };
    engine.StartDriveScan();
    EXPECT_EQ(ran, variant) << "platform " << platform;
  }

  std::filesystem::remove(state_.options.logoptions.filename);
  observer_.events.clear();
  TScanEngine engine(state_, observer_, problems_);
  engine.MemoryScan = [](TScanEngine&, int) { throw std::runtime_error("memory scan failed"); };
  EXPECT_NO_THROW(engine.StartDriveScan());
  EXPECT_NE(Log().find("] Scanning active memory...\r\n"), std::string::npos);
  EXPECT_EQ(Log().find("Active memory scan complete."), std::string::npos);
  // Ended, not abandoned: a log line says why, and the end of the scan runs all the same; but it
  // is not reported as a finished scan.
  EXPECT_NE(Log().find("] The scan ended by an error: memory scan failed\r\n"), std::string::npos);
  EXPECT_NE(Log().find("] Scan ended by an error\r\n"), std::string::npos);
  EXPECT_TRUE(observer_.Has("Caption:&Close"));
  EXPECT_TRUE(observer_.Has("FileInfo:Scan interrupted."));
  EXPECT_EQ(observer_.events.back(), "Status:ready:Scan ended by an error");
  EXPECT_FALSE(engine.LastScan().complete());
  EXPECT_FALSE(engine.Scanning());
}

TEST_F(ScanEngineTest, QueryFileCountsAndLetsMessagesRunEveryTenFiles) {
  class Pump : public Recorder {
   public:
    void LetMessagesRun() override { ++pumps; }
    int pumps = 0;
  } pump;
  TScanEngine engine(state_, pump, problems_);
  for (int i = 0; i < 25; ++i) engine.QueryFile(dir_.Path("f.txt"));
  EXPECT_EQ(state_.filesdone, 25);
  EXPECT_EQ(pump.steps, 25);
  EXPECT_EQ(pump.pumps, 2);
}

TEST_F(ScanEngineTest, ElapsedTickArithmetic) {
  TScanEngine engine(state_, observer_, problems_);
  state_.filesdone = 500;
  state_.filestotal = 1000;
  state_.starttick = platform::TickCountMs() - 10500;
  engine.ElapsedTick();
  EXPECT_EQ(state_.elapsedsecs, 10);
  EXPECT_EQ(state_.lastrate, 50);
  EXPECT_EQ(state_.ratesum, 50);
  EXPECT_EQ(observer_.events,
            (std::vector<std::string>{"Files:500", "Elapsed: 0 minute(s) and 10 second(s)",
                                      "Left: 1 minute(s) and 40 second(s) @ 5.0 files/s"}));

  // remaining 120 s: a whole number of minutes keeps the previous time-left text.
  observer_.events.clear();
  state_.ratesum = 0;
  state_.filestotal = 500 + 120 * 5;
  engine.ElapsedTick();
  EXPECT_EQ(observer_.Starting("Left:"), std::vector<std::string>{});

  // Before the first whole second nothing is shown.
  observer_.events.clear();
  state_.starttick = platform::TickCountMs();
  engine.ElapsedTick();
  EXPECT_EQ(state_.elapsedsecs, 0);
  EXPECT_TRUE(observer_.events.empty());
}

TEST_F(ScanEngineTest, DroppedItems) {
  state_.exceptlist = {"evil.exe"};
  AddTrojan("Test.Trojan", {trojan_fp_});
  const std::string excepted = dir_.Write("evil.exe", kTrojanBody);
  const std::string text = dir_.Write("readme.txt", kTrojanBody);
  dir_.Write("folder/inner.txt", kTrojanBody);
  dir_.Write("folder/inner.exe", "clean");
  const std::string longname =
      dir_.Write("a folder with a rather long name/and another long one/file.dat", "x");
  std::vector<std::string> archived;
  TScanEngine engine(state_, observer_, problems_);
  engine.ArchiveScan = [&](TScanEngine&, const std::string& p) { archived.push_back(p); };
  engine.ScanDroppedItems({excepted, text, dir_.Path("folder"), longname});

  // The .txt file is examined whole and goes through the archive scan, scanzips or not; the
  // folder's .txt file is not examined (stealth off); the excepted file is not touched.
  EXPECT_EQ(archived, (std::vector<std::string>{text, longname}));
  EXPECT_EQ(state_.scannedfiles, (std::vector<std::string>{dir_.Path("folder/inner.exe")}));
  ASSERT_EQ(state_.cleanlist.count, 1);
  EXPECT_EQ(state_.cleanlist.recs[0].entries[0].primary, text);
  EXPECT_TRUE(observer_.Has("GaugeMax:5"));  // 3 items + 2 files in the folder
  // The item's own path, shortened only when longer than 50 characters.
  const std::string shown = text.size() > 50 ? ShortenPath(text, 46) : text;
  EXPECT_TRUE(observer_.Has("FileInfo:" + shown)) << shown;
  EXPECT_FALSE(text.size() > 50 && observer_.Has("FileInfo:" + text));
  EXPECT_TRUE(observer_.Has("FileInfo:" + FileLineText(longname)));
  EXPECT_TRUE(observer_.Has("Caption:&Close"));
  EXPECT_TRUE(observer_.Has("Buttons"));
  EXPECT_TRUE(observer_.Has("FileInfo:Scan completed."));
  EXPECT_TRUE(observer_.Has("Elapsed: 0 minutes and  0 seconds"));
  // filesdone counts the items and the folder's walked files.
  EXPECT_EQ(state_.filesdone, 6);
  EXPECT_EQ(observer_.events.back(), "Status:ready:6 files scanned in 0m:0s @ 6 files/s");
  EXPECT_FALSE(problems_.flag);
  EXPECT_FALSE(std::filesystem::exists(engine.problemlogpath));
}

// A scan that keeps no list of examined paths still finds and counts what it walks.
TEST_F(ScanEngineTest, WalkWithoutTheListOfScannedFiles) {
  AddTrojan("Test.Trojan", {trojan_fp_});
  const std::string trojan = dir_.Write("folder/evil.exe", kTrojanBody);
  dir_.Write("folder/clean.exe", "clean");
  TScanEngine engine(state_, observer_, problems_);
  engine.keepscannedfiles = false;
  engine.ScanDroppedItems({dir_.Path("folder")});
  EXPECT_TRUE(state_.scannedfiles.empty());
  ASSERT_EQ(state_.cleanlist.count, 1);
  EXPECT_EQ(state_.cleanlist.recs[0].entries[0].primary, trojan);
  EXPECT_EQ(state_.filesdone, 3);  // the item and its two files
}

TEST_F(ScanEngineTest, CommandLineSwitchesAndMissingItems) {
  AddTrojan("Test.Trojan", {trojan_fp_});
  const std::string missing = dir_.Path("vanished.exe");
  const std::string bad = dir_.Write("bad.com", kTrojanBody);
  observer_.answer = true;
  TScanEngine engine(state_, observer_, problems_);

  // Switches are counted in the gauge but never examined.
  EXPECT_FALSE(engine.ScanCommandLine({"/c", "/b"}));
  EXPECT_TRUE(observer_.Has("GaugeMax:2"));
  EXPECT_EQ(state_.filesdone, 0);
  EXPECT_TRUE(observer_.Has("Show"));

  observer_.events.clear();
  EXPECT_TRUE(engine.ScanCommandLine({missing, bad}, false));
  ASSERT_EQ(problems_.lines.size(), 4u);
  EXPECT_EQ(problems_.lines[0], missing);
  EXPECT_TRUE(observer_.Has("Problem:" + missing));
  EXPECT_FALSE(problems_.flag);  // cleared when the log was saved
  EXPECT_EQ(dir_.Read(engine.problemlogpath),
            missing + "\r\nPROBLEM: Could not scan this file.  Error Code = " +
                std::to_string(kFileNotFoundCode) +
                "\r\nSOLUTION: Inspect the file manually or ask for help.\r\n\r\n");
  EXPECT_NE(Log().find("There were problems encountered while scanning, please see " +
                       state_.localpath + "problems.log"),
            std::string::npos);
  EXPECT_TRUE(observer_.Has(
      "Ask:There were problems detecting during cleaning, do you wish to view the problem log?"));
  EXPECT_TRUE(observer_.Has("OpenLog:" + engine.problemlogpath));
  EXPECT_EQ(state_.cleanlist.count, 1);

  // Silent: no question, and the main window closes at the end.
  state_.options.silent = true;
  observer_.events.clear();
  EXPECT_FALSE(engine.ScanCommandLine({missing}, false));
  EXPECT_EQ(observer_.Starting("Ask:"), std::vector<std::string>{});
  EXPECT_FALSE(observer_.Has("Show"));
  EXPECT_EQ(observer_.events.back(), "CloseMain");
}

TEST_F(ScanEngineTest, DriveScanSequenceWithoutDrives) {
  state_.options.autoclean = true;
  AddTrojan("Test.Trojan", {trojan_fp_});
  TScanEngine engine(state_, observer_, problems_);
  int memory_platform = 0;
  engine.MemoryScan = [&](TScanEngine&, int p) { memory_platform = p; };
  engine.StartDriveScan();
  EXPECT_EQ(memory_platform, 1);
  EXPECT_EQ(observer_.events.front(), "Status:busy:Scanning...");
  EXPECT_TRUE(observer_.Has("FileInfo:Scanning active memory... one moment"));
  EXPECT_TRUE(observer_.Has("FileInfo:Gathering system information... one moment"));
  EXPECT_TRUE(observer_.Has("Main:off"));
  EXPECT_TRUE(observer_.Has("Left:"));
  EXPECT_TRUE(observer_.Has("CleanAll"));
  EXPECT_FALSE(observer_.Has("Buttons"));
  EXPECT_EQ(observer_.events.back(), "Status:ready:0 files scanned in 0m:0s @ 0 files/s");
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : {"Beginning Scan", "Scanning active memory...",
                           "Active memory scan complete.", "File count is 0", "Scan Complete"}) {
    const size_t next = log.find(std::string("] ") + line + "\r\n", at);
    EXPECT_NE(next, std::string::npos) << line;
    at = next;
  }
}

// A stop request is honoured by every scan, while it counts and while it examines, and the next
// scan starts afresh. The folders are dropped items, command-line items, or drives.
TEST_F(ScanEngineTest, StopWhileCountingOrExaminingInEveryScan) {
  for (int i = 0; i < 150; ++i) dir_.Write("one/f" + std::to_string(i) + ".exe", "x");
  for (int i = 0; i < 5; ++i) dir_.Write("two/g" + std::to_string(i) + ".exe", "y");
  const std::vector<std::string> items = {dir_.Path("one"), dir_.Path("two")};
  enum Scan { kDrive, kDropped, kCommandLine };
  enum Phase { kCounting, kExamining };

  // Presses "&Stop" once: while counting (at the 100th file counted) or while examining (at the
  // 10th file examined), from the message pump the scan runs.
  class StopButton : public Recorder {
   public:
    StopButton(TEngineState& s, Phase p) : state_(s), phase_(p) {}
    TScanEngine* engine = nullptr;
    bool pressed = false;
    void LetMessagesRun() override {
      if (pressed || engine == nullptr) return;
      const bool counting = state_.filesdone == 0 && state_.filestotal >= 100;
      const bool examining = state_.filesdone >= 10;
      if ((phase_ == kCounting && counting) || (phase_ == kExamining && examining)) {
        pressed = true;
        engine->RequestStop();
      }
    }

   private:
    TEngineState& state_;
    Phase phase_;
  };

  for (Scan scan : {kDrive, kDropped, kCommandLine}) {
    for (Phase phase : {kCounting, kExamining}) {
      const std::string name = std::to_string(scan) + "/" + std::to_string(phase);
      StopButton button(state_, phase);
      TScanEngine engine(state_, button, problems_);
      button.engine = &engine;
      engine.DriveRoot = [&](char letter) { return items.at(letter == 'C' ? 0 : 1); };
      state_.drives = "CD";
      auto run = [&] {
        state_.scannedfiles.clear();
        state_.filesdone = 0;
        switch (scan) {
          case kDrive: engine.StartDriveScan(); break;
          case kDropped: engine.ScanDroppedItems(items); break;
          case kCommandLine: engine.ScanCommandLine(items, false); break;
        }
      };
      std::filesystem::remove(state_.options.logoptions.filename);
      run();
      ASSERT_TRUE(button.pressed) << name;
      const size_t limit = phase == kCounting ? 0 : 12;
      EXPECT_LE(state_.scannedfiles.size(), limit) << name;
      for (const std::string& f : state_.scannedfiles)
        EXPECT_EQ(f.find(dir_.Path("two")), std::string::npos) << name << ": " << f;
      EXPECT_TRUE(button.Has("Caption:&Close")) << name;
      // Neither item was examined whole: the scan says so in its window, its log line and its
      // status, and does not count as complete.
      const std::string left =
          std::string("Scan interrupted: 2 of 2 ") + (scan == kDrive ? "drives" : "items") +
          " not examined";
      EXPECT_FALSE(engine.LastScan().complete()) << name;
      EXPECT_EQ(engine.LastScan().itemsleft, 2) << name;
      EXPECT_TRUE(button.Has("FileInfo:Scan interrupted.")) << name;
      EXPECT_FALSE(button.Has("FileInfo:Scan completed.")) << name;
      EXPECT_NE(Log().find("] " + left + "\r\n"), std::string::npos) << name << Log();
      EXPECT_EQ(Log().find("Scan Complete"), std::string::npos) << name;
      ASSERT_FALSE(button.Starting("Status:ready:").empty());
      EXPECT_EQ(button.Starting("Status:ready:").back(), "Status:ready:" + left) << name;

      // The next scan of the same kind examines everything: the stop was for the last one.
      button.events.clear();
      run();
      EXPECT_EQ(state_.scannedfiles.size(), 155u) << name;
      EXPECT_TRUE(engine.LastScan().complete()) << name;
      EXPECT_TRUE(button.Has("FileInfo:Scan completed.")) << name;
    }
  }
}

// A failure while examining one file is that file's problem: a problem entry and a log line,
// and the scan goes on with the next file and ends as usual.
TEST_F(ScanEngineTest, FailureWithOneFileIsItsProblemAndTheScanGoesOn) {
  AddTrojan("Test.Trojan", {trojan_fp_});
  const std::string broken = dir_.Write("broken.dat", "b");
  const std::string bad = dir_.Write("bad.com", kTrojanBody);
  dir_.Write("folder/first.exe", kTrojanBody);
  TScanEngine engine(state_, observer_, problems_);
  engine.ArchiveScan = [&](TScanEngine&, const std::string& p) {
    if (p == broken) throw std::runtime_error("archive reader failed");
  };
  int finds = 0;
  engine.OnFind = [&](const std::string& p, int) {
    if (++finds == 1) throw std::runtime_error("find failed for " + p);
  };
  engine.ScanDroppedItems({dir_.Path("folder"), broken, bad});

  EXPECT_EQ(finds, 2);  // the walked file and bad.com: the scan went on after each failure
  ASSERT_EQ(problems_.lines.size(), 8u);
  EXPECT_EQ(problems_.lines[0], dir_.Path("folder/first.exe"));
  EXPECT_EQ(problems_.lines[1],
            "PROBLEM: Could not scan this file.  find failed for " + dir_.Path("folder/first.exe"));
  EXPECT_EQ(problems_.lines[4], broken);
  EXPECT_EQ(problems_.lines[5], "PROBLEM: Could not scan this file.  archive reader failed");
  EXPECT_NE(Log().find("] Could not scan " + broken + ": archive reader failed\r\n"),
            std::string::npos);
  EXPECT_TRUE(observer_.Has("Problem:" + broken));
  EXPECT_TRUE(observer_.Has("Caption:&Close"));
  EXPECT_EQ(observer_.Starting("Status:ready:").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(engine.problemlogpath));
}

// Scans do not nest: a Scan pressed while one runs is refused, and a close asked for meanwhile
// stops the scan and closes the main window once the scan has returned.
TEST_F(ScanEngineTest, NoNestedScanAndCloseWaitsForTheScan) {
  for (int i = 0; i < 30; ++i) dir_.Write("many/f" + std::to_string(i) + ".exe", "x");
  class Impatient : public Recorder {
   public:
    TScanEngine* engine = nullptr;
    std::vector<std::string> items;
    bool close_now = true;
    void LetMessagesRun() override {
      if (engine == nullptr || !engine->Scanning() || !close_now) return;
      Add("Nested");
      engine->ScanDroppedItems(items);  // refused: nothing of it shows
      close_now = engine->RequestClose();
      Add(close_now ? "CloseNow" : "CloseLater");
    }
  } impatient;
  TScanEngine engine(state_, impatient, problems_);
  impatient.engine = &engine;
  impatient.items = {dir_.Path("many")};
  engine.ScanDroppedItems({dir_.Path("many")});

  EXPECT_EQ(impatient.Starting("Open"), std::vector<std::string>{"Open"});
  EXPECT_TRUE(impatient.Has("CloseLater"));
  EXPECT_LT(state_.scannedfiles.size(), 30u);  // the close stopped the walk
  ASSERT_FALSE(impatient.events.empty());
  EXPECT_EQ(impatient.events.back(), "CloseMain");
  EXPECT_EQ(impatient.Starting("CloseMain").size(), 1u);
  EXPECT_FALSE(engine.Scanning());
  EXPECT_TRUE(engine.RequestClose());  // nothing running: close at once
}

// The facts of a scan, as a front end of its own sees them: started, counted, folders entered,
// files examined, finds, problems, and the end with its statistics, once per scan, stopped or not.
TEST_F(ScanEngineTest, ScansReportTheirFacts) {
  AddTrojan("Test.Trojan", {trojan_fp_});
  const std::string bad = dir_.Write("walk/sub/bad.exe", kTrojanBody);
  const std::string missing = dir_.Path("missing.exe");
  class Facts : public Recorder {
   public:
    void ScanStarted(TScanKind kind) override { Add("Started:" + std::to_string(int(kind))); }
    void Counted(int32_t total) override { Add("Counted:" + std::to_string(total)); }
    void FolderEntered(const std::string& folder) override { Add("Folder:" + folder); }
    void FileExamined(const std::string& path) override { Add("Examined:" + path); }
    void ScanFinished(const TScanStatistics& s) override {
      Add("Finished:" + std::to_string(int(s.kind)) + " done " + std::to_string(s.filesdone) +
          " of " + std::to_string(s.filestotal) + " found " + std::to_string(s.foundnames) +
          " problems " + std::to_string(s.problems) + (s.stopped ? " stopped" : "") +
          (s.failed ? " failed" : "") + " [" + s.status + "]");
    }
  } facts;
  TScanEngine engine(state_, facts, problems_);
  engine.ScanDroppedItems({dir_.Path("walk"), missing});
  const std::vector<std::string> want = {
      "Started:1",
      "Counted:2",
      "Folder:" + dir_.Path("walk"),
      "Examined:" + bad,
      "Found:Test.Trojan",
      "Examined:" + missing,
      "Problem:" + missing,
      "Finished:1 done 3 of 2 found 1 problems 1 [3 files scanned in 0m:0s @ 3 files/s]",
  };
  std::vector<std::string> got;
  for (const std::string& e : facts.events) {
    for (const char* kind : {"Started:", "Counted:", "Folder:", "Examined:", "Found:", "Problem:",
                             "Finished:"}) {
      if (e.rfind(kind, 0) == 0) got.push_back(e);
    }
  }
  EXPECT_EQ(got, want);

  // A scan that fails part-way still ends with its facts.
  facts.events.clear();
  engine.MemoryScan = [](TScanEngine&, int) { throw std::runtime_error("no memory list"); };
  engine.StartDriveScan();
  EXPECT_EQ(facts.Starting("Started:"), std::vector<std::string>{"Started:0"});
  EXPECT_EQ(facts.Starting("Finished:"),
            std::vector<std::string>{"Finished:0 done 0 of 0 found 0 problems 0 failed [Scan ended "
                                     "by an error]"});
  EXPECT_FALSE(engine.LastScan().complete());
}

// A command line of a trojan, a large folder and a file after it, stopped in the folder: the
// trojan counts, but the scan is not a finished one; it tells how many items it did not examine
// whole (the folder it was in and the file after it), and a silent run closes without calling
// the computer clean.
TEST_F(ScanEngineTest, StoppedCommandLineScanTellsWhatItLeft) {
  AddTrojan("Test.Trojan", {trojan_fp_});
  const std::string trojan = dir_.Write("first.exe", kTrojanBody);
  for (int i = 0; i < 50; ++i) dir_.Write("big/f" + std::to_string(i) + ".exe", "x");
  const std::string last = dir_.Write("last.exe", kTrojanBody);
  class StopInFolder : public Recorder {
   public:
    TScanEngine* engine = nullptr;
    TEngineState* state = nullptr;
    void LetMessagesRun() override {
      if (engine != nullptr && state->filesdone >= 20) engine->RequestStop();
    }
  } stopper;
  stopper.state = &state_;
  state_.options.silent = true;
  TScanEngine engine(state_, stopper, problems_);
  stopper.engine = &engine;
  EXPECT_TRUE(engine.ScanCommandLine({trojan, dir_.Path("big"), last}, false));
  EXPECT_EQ(state_.cleanlist.count, 1);
  EXPECT_EQ(std::count(state_.scannedfiles.begin(), state_.scannedfiles.end(), last), 0);
  const TScanStatistics& scan = engine.LastScan();
  EXPECT_TRUE(scan.stopped);
  EXPECT_EQ(scan.items, 3);
  EXPECT_EQ(scan.itemsleft, 2);
  EXPECT_EQ(stopper.Starting("Status:ready:"),
            std::vector<std::string>{"Status:ready:Scan interrupted: 2 of 3 items not examined"});
  EXPECT_NE(Log().find("] Scan interrupted: 2 of 3 items not examined\r\n"), std::string::npos);
  EXPECT_EQ(stopper.events.back(), "CloseMain");
}

// Dropped and command-line files meet the same exception test as walked files: the name in
// lower case against the definitions' exception list.
TEST_F(ScanEngineTest, ExceptionTestIsTheSameForItemsAndWalks) {
  state_.exceptlist = {"evil.exe"};
  AddTrojan("Test.Trojan", {trojan_fp_});
  const std::string upper = dir_.Write("items/EVIL.EXE", kTrojanBody);
  dir_.Write("walk/Evil.Exe", kTrojanBody);
  TScanEngine engine(state_, observer_, problems_);
  engine.ScanDroppedItems({upper, dir_.Path("walk")});
  EXPECT_EQ(state_.cleanlist.count, 0);
  engine.ScanCommandLine({upper}, false);
  EXPECT_EQ(state_.cleanlist.count, 0);
  EXPECT_TRUE(state_.scannedfiles.empty());
}

}  // namespace
}  // namespace tarnex
