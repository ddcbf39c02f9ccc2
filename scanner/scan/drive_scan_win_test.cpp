// The drive scan over real drive letters. drive_scan_test.sh runs this program with T: and U:
// pointing at two empty folders of its own; the tests fill them, load a small definition store
// and scan "TU".
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/local_clock.h"
#include "scan/clean_list.h"
#include "scan/definitions_test_store.h"
#include "scan/fingerprint.h"
#include "scan/load_database.h"
#include "scan/scan_engine.h"
#include "scan/scan_test_files.h"
#include "scan/scan_test_recorder.h"

namespace tarnex {
namespace {

// The contents differ only in the last word, which is enough for two different fingerprints. The
// definitions in SetUp are built from these, so a file holding one of them counts as a find.
const char kBodyA[] = "MZ made-up test trojan number one";
const char kBodyB[] = "MZ made-up test trojan number two";

std::string Fp(const char* body) {
  // The length leaves out the terminating null, as Write does when it puts the same text in a
  // file. Otherwise the fingerprints would not match.
  return FingerprintOfBytes(body, std::char_traits<char>::length(body));
}

// Plays the scan window: records everything, lets the test act where messages run, and fires the
// elapsed-time timer's last tick as the timer stops, as if the scan had taken 2.5 seconds.
class DriveRecorder : public Recorder {
 public:
  explicit DriveRecorder(TEngineState& state) : state_(state) {}
  void SetAnimation(bool on) override { Add(on ? "Anim:on" : "Anim:off"); }
  void StartTimer() override { Add("StartTimer"); }
  void StopTimer() override {
    Add("StopTimer");
    // 2500 ms lies in the middle of the third second, so the few milliseconds until ElapsedTick
    // reads the clock cannot change the whole seconds from 2. The engine pointer must be set
    // before a scan, as it is used here unchecked.
    state_.starttick = platform::TickCountMs() - 2500;
    engine->ElapsedTick();
  }
  void LetMessagesRun() override {
    // Empty unless a test sets it, and calling an empty std::function would throw.
    if (on_messages) on_messages();
  }

  TScanEngine* engine = nullptr;
  std::function<void()> on_messages;

 private:
  TEngineState& state_;
};

class DriveScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* root : {"T:\\", "U:\\"}) {
      // A missing drive ends SetUp here, before anything is emptied or written on that drive.
      ASSERT_TRUE(std::filesystem::is_directory(root))
          << root << " is missing: run this program through drive_scan_test.sh";
      // Deletes everything under the drive root, so T: and U: must never point at folders with
      // other content.
      EmptyFolder(root);
    }
    state_.localpath = dir_.root() + "\\";
    state_.options.logoptions.filename = state_.localpath + "logfile.txt";
    state_.options.ignore = {"skipme"};
    state_.platform = 1;
    FillExtList(state_);
    // The first item is the header. Body A belongs to Alpha and Beta, body B to Beta and Gamma, so
    // one file can yield two finds, and Beta can be found through two different files. Alpha's
    // last argument puts keep.exe on the exception list.
    WriteTestStore(
        state_.localpath + "tarnex.cdb",
        {Header("4.2", "2003-03-03"), Trojan("Alpha", Fp(kBodyA), "1,x", "keep.exe"),
         Trojan("Beta", Fp(kBodyB) + "\r\n" + Fp(kBodyA), "1,x\r\n3,HKLM\\Software\\Beta"),
         Trojan("Gamma", Fp(kBodyB), "1,x")});
    std::string why;
    // A separate observer for loading keeps its notices out of observer_.events, which the tests
    // compare in full.
    TDefsObserver quiet;
    ASSERT_TRUE(LoadDatabase(state_, &quiet, &why)) << why;
    ASSERT_EQ(state_.exceptlist, std::vector<std::string>{"keep.exe"});
    // Drops whatever loading logged, so that the log starts with the scan's first line. Removing a
    // file that does not exist is no error.
    std::filesystem::remove(state_.options.logoptions.filename);
    engine_.problemlogpath = state_.localpath + "problems.log";
    // The recorder is constructed before the engine, so it can only get the pointer now.
    observer_.engine = &engine_;
    observer_.answer = true;
  }

  static TestItem Trojan(const std::string& name, const std::string& fingerprints,
                         const std::string& cleaners, const std::string& exceptions = "") {
    return {{"created", "c"},
            {"modified", "m"},
            {"name", name},
            {"description", "-"},
            {"fingerprints", fingerprints},
            {"cleaners", cleaners},
            {"exceptions", exceptions}};
  }

  // Removes everything in a drive root (the library's directory iterator cannot list one).
  static void EmptyFolder(const std::string& root) {
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA((root + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    // FindFirstFileA has already filled data with the first entry, so the body has to run before
    // the next one is fetched.
    do {
      const std::string name = data.cFileName;
      // Without this test remove_all would also be called on the folder itself and its parent.
      if (name != "." && name != "..") std::filesystem::remove_all(root + name);
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
  }

  static void Write(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is closed at the end of the statement, so the content is complete
    // before a scan or CreateFileA opens the file. Binary mode keeps the bytes as they were
    // fingerprinted.
    std::ofstream(path, std::ios::binary) << content;
  }

  // The session log's messages without their time stamps.
  std::vector<std::string> LogMessages() const {
    const std::string log = dir_.Read(state_.options.logoptions.filename);
    std::vector<std::string> out;
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at);
      // A last line without a line break runs to the end of the log; at then passes the size and
      // the loop ends.
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      const size_t stamp = line.find("] ");
      EXPECT_TRUE(line.rfind("[", 0) == 0 && stamp != std::string::npos) << line;
      // Cuts at the first "] ", so "[stamp] Scan Complete" becomes "Scan Complete" and a later "]
      // " in the message would stay. A line without a stamp fails the check above but is still
      // kept whole for the comparison.
      out.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
      at = end + 2;
    }
    return out;
  }

  TempDir dir_;
  TEngineState state_;
  // Members are constructed in the order they are declared. The recorder and the engine hold
  // references to the ones above them, so this order must stay.
  DriveRecorder observer_{state_};
  ProblemList problems_;
  TScanEngine engine_{state_, observer_, problems_};
};

std::vector<std::string> Entries(const tcleanlistrec& rec) {
  std::vector<std::string> out;
  for (int i = 0; i < rec.count; ++i) {
    const tcleanrec& e = rec.entries[i];
    // Gives for example "3 HKEY_LOCAL_MACHINE\Software\Beta". For ID 1 the root name is empty and
    // the path follows the number directly. The secondary argument is left out, as IDs 1 and 3 do
    // not use it.
    out.push_back(std::to_string(e.cleanid) + " " + e.rootname + e.primary);
  }
  return out;
}

TEST_F(DriveScanTest, ScansEveryChosenDriveInOrder) {
  Write("T:\\keep.exe", kBodyA);            // an exception of the definitions: never opened
  Write("T:\\readme.txt", kBodyA);          // not a scanned extension
  Write("T:\\.cache\\hidden.exe", kBodyA);  // dot folder: neither counted nor entered
  Write("T:\\sub\\twice.dll", kBodyB);      // Beta and Gamma
  Write("T:\\locked.exe", "in use");        // cannot be opened: a problem
  Write("U:\\Alpha.EXE", kBodyA);           // Alpha, and Beta again
  Write("U:\\skipme.exe", kBodyB);          // an ignored name
  Write("U:\\deep\\clean.dll", "nothing to see");
  // Share mode 0 makes every other attempt to open the file fail with a sharing violation, Windows
  // error 32, which the problem log below must show. The handle therefore stays open until the
  // scan is over.
  HANDLE locked = ::CreateFileA("T:\\locked.exe", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  state_.options.autoclean = true;
  state_.drives = "TU";
  engine_.StartDriveScan();
  ::CloseHandle(locked);

  // Four files on T: and three on U:. The exception, the text file and the ignored name count as
  // well; only the file in the dot folder does not.
  EXPECT_EQ(state_.filestotal, 7);
  EXPECT_EQ(state_.filesdone, 7);
  // Sorted as a copy, because the order within a drive is the system's. The locked file is in the
  // list although it could not be read, while the exception, the text file and the ignored name
  // are not.
  std::vector<std::string> scanned = state_.scannedfiles;
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<std::string>{"T:\\locked.exe", "T:\\sub\\twice.dll",
                                               "U:\\Alpha.EXE", "U:\\deep\\clean.dll"}));
  EXPECT_EQ(observer_.steps, 2 + 7);  // one per drive counted, one per file examined

  const auto& events = observer_.events;
  // The gauge runs twice, first over the 2 drives while counting, then over the 7 files.
  // StartTimer comes after the counting, so the elapsed time covers the examining pass only.
  const std::vector<std::string> head = {"Status:busy:Scanning...",
                                         "Open",
                                         "Main:off",
                                         "GaugePos:0",
                                         "Anim:on",
                                         "FileInfo:Scanning active memory... one moment",
                                         "FileInfo:Gathering system information... one moment",
                                         "GaugeMax:2",
                                         "GaugePos:0",
                                         "GaugeMax:7",
                                         "GaugePos:0",
                                         "StartTimer"};
  // Stops the test before the range below could run past the end of a shorter list.
  ASSERT_GE(events.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + head.size()), head);
  // The examining pass. Within a drive the walk follows the system's order; across drives, the
  // chosen order.
  const auto stop = std::find(events.begin(), events.end(), "StopTimer");
  ASSERT_NE(stop, events.end());
  const std::vector<std::string> walk(events.begin() + head.size(), stop);
  // Four events for T: and two for U:. The slices below rely on this size.
  ASSERT_EQ(walk.size(), 6u);
  std::vector<std::string> walk_t(walk.begin(), walk.begin() + 4);
  std::vector<std::string> walk_u(walk.begin() + 4, walk.end());
  std::sort(walk_t.begin(), walk_t.end());
  std::sort(walk_u.begin(), walk_u.end());
  EXPECT_EQ(walk_t, (std::vector<std::string>{"FileInfo:T:", "Found:Beta", "Found:Gamma",
                                              "Problem:T:\\locked.exe"}));
  // Alpha.EXE matches Beta as well, but Beta was announced on T: already and is not announced
  // again.
  EXPECT_EQ(walk_u, (std::vector<std::string>{"FileInfo:U:", "Found:Alpha"}));
  // Not sorted: Beta and Gamma come from the same file and follow the order of the definitions.
  EXPECT_EQ(observer_.Starting("Found:"),
            (std::vector<std::string>{"Found:Beta", "Found:Gamma", "Found:Alpha"}));

  const std::string problems_log = state_.localpath + "problems.log";
  const std::vector<std::string> tail = {
      "Files:7", "Elapsed: 0 minute(s) and 02 second(s)", "Caption:&Close", "GaugePos:7",
      "Anim:off", "Left:", "FileInfo:Scan completed.", "Buttons",
      "Ask:There were problems detecting during scanning, do you wish to view the problem log?",
      "OpenLog:" + problems_log, "CleanAll",
      // 2 s, one tick at 7 / 2 = 3 files/s: the rate shown is ratesum / elapsedsecs.
      "Status:ready:7 files scanned in 0m:2s @ 1.5 files/s"};
  EXPECT_EQ(std::vector<std::string>(stop + 1, events.end()), tail);
  EXPECT_EQ(engine_.FoundNames(), 3);

  ASSERT_EQ(state_.cleanlist.count, 3);
  EXPECT_EQ(state_.cleanlist.recs[0].name, "Beta");
  // Two finds with two cleaners each. The registry key does not depend on the file, yet it is
  // entered once per find.
  EXPECT_EQ(
      Entries(state_.cleanlist.recs[0]),
      (std::vector<std::string>{"1 T:\\sub\\twice.dll", "3 HKEY_LOCAL_MACHINE\\Software\\Beta",
                                "1 U:\\Alpha.EXE", "3 HKEY_LOCAL_MACHINE\\Software\\Beta"}));
  EXPECT_EQ(state_.cleanlist.recs[1].name, "Gamma");
  EXPECT_EQ(Entries(state_.cleanlist.recs[1]), std::vector<std::string>{"1 T:\\sub\\twice.dll"});
  EXPECT_EQ(state_.cleanlist.recs[2].name, "Alpha");
  EXPECT_EQ(Entries(state_.cleanlist.recs[2]), std::vector<std::string>{"1 U:\\Alpha.EXE"});

  // The log has a line for each find, so Beta appears twice here although it was announced once.
  // On U: Alpha comes before Beta, as in the definitions.
  EXPECT_EQ(
      LogMessages(),
      (std::vector<std::string>{
          "Beginning Scan", "Scanning active memory...", "Active memory scan complete.",
          "File Count for Drive T", "File Count for Drive U", "File count is 7", "Scanning Drive T",
          "Constructing Cleaner Record for Beta which was found in T:\\sub\\twice.dll",
          "Constructing Cleaner Record for Gamma which was found in T:\\sub\\twice.dll",
          "Scanning Drive U",
          "Constructing Cleaner Record for Alpha which was found in U:\\Alpha.EXE",
          "Constructing Cleaner Record for Beta which was found in U:\\Alpha.EXE", "Scan Complete",
          "There were problems encountered while scanning, please see " + problems_log}));
  // The flag is down again once the scan has ended, although this scan had a problem.
  EXPECT_FALSE(problems_.flag);
  EXPECT_EQ(dir_.Read(problems_log),
            "T:\\locked.exe\r\n"
            "PROBLEM: Could not scan this file.  Error Code = 32\r\n"
            "SOLUTION: Inspect the file manually or ask for help.\r\n\r\n");
}

// The "&Stop" button, pressed where the scan lets messages run: while counting it ends the walk
// of that drive and both loops; while examining it ends the walk and skips the drives left.
TEST_F(DriveScanTest, StopRequestEndsTheScan) {
  // More than the 100 files at which the first case stops, so that the walk is cut off inside T:.
  // With the one file on U: a full count gives 121.
  for (int i = 0; i < 120; ++i) Write("T:\\fill\\f" + std::to_string(1000 + i) + ".exe", "x");
  Write("U:\\Alpha.EXE", kBodyA);
  state_.drives = "TU";
  // Stop is requested when *counter reaches at; log, scanned and status are what the scan must
  // leave behind. In the second case T: was begun but not finished, so it still counts as not
  // examined and both cases report 2 of 2 drives.
  struct Case {
    const char* when;
    const int32_t* counter;
    int at;
    std::vector<std::string> log;
    int scanned;
    const char* status;
  } cases[] = {
      {"counting",
       &state_.filestotal,
       100,
       {"Beginning Scan", "Scanning active memory...", "Active memory scan complete.",
        "File Count for Drive T", "File count is 100",
        "Scan interrupted: 2 of 2 drives not examined"},
       0,
       "Status:ready:Scan interrupted: 2 of 2 drives not examined"},
      {"examining",
       &state_.filesdone,
       10,
       {"Beginning Scan", "Scanning active memory...", "Active memory scan complete.",
        "File Count for Drive T", "File Count for Drive U", "File count is 121", "Scanning Drive T",
        "Scan interrupted: 2 of 2 drives not examined"},
       10,
       "Status:ready:Scan interrupted: 2 of 2 drives not examined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    // Left over from an earlier scan.
    state_.scannedfiles = {"C:\\old.exe"};
    AddCleanerRecord(state_, 0, "C:\\old.exe", nullptr);
    state_.filesdone = 999;
    // Must follow AddCleanerRecord, which writes a log line of its own that the comparison below
    // does not expect.
    std::filesystem::remove(state_.options.logoptions.filename);
    observer_.events.clear();
    // A flag still set from the case before would keep the function below from requesting a stop.
    state_.stopflag = false;
    // Messages can run more than once while the counter stands at the same value; the flag check
    // keeps it to one request. The function refers to c, so it must not be called after this round
    // of the loop.
    observer_.on_messages = [&] {
      if (*c.counter == c.at && !state_.stopflag) engine_.RequestStop();
    };
    engine_.StartDriveScan();
    EXPECT_EQ(LogMessages(), c.log);
    EXPECT_EQ(state_.filesdone, c.scanned);
    EXPECT_EQ(static_cast<int>(state_.scannedfiles.size()), c.scanned);
    // The record made above is gone, and the stop came before the only matching file, on U:, was
    // reached.
    EXPECT_EQ(state_.cleanlist.count, 0);
    EXPECT_TRUE(observer_.Has("Caption:&Close"));
    EXPECT_EQ(observer_.Starting("Ask:"), std::vector<std::string>{});  // no problems
    // The problem log is written only when there was a problem; a stopped scan alone does not
    // create it.
    EXPECT_FALSE(std::filesystem::exists(engine_.problemlogpath));
    ASSERT_FALSE(observer_.events.empty());
    EXPECT_EQ(observer_.events.back(), c.status);
  }
}

}  // namespace
}  // namespace tarnex
