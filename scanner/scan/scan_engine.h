// The file scans: drive scan, dropped items, command-line items, and the pieces they share.
//
//   TScanEngine engine(state, observer, problems);
//   engine.StartDriveScan();                  // drives in state.drives ("CD" -> C:\ and D:\)
//   engine.ScanDroppedItems({"/x/a.exe", "/x/folder"});
//   bool found = engine.ScanCommandLine(args);   // args 1..n; with switches "/..." skipped
//   engine.ElapsedTick();                     // every 1000 ms between StartTimer and StopTimer
//   engine.RequestStop();                     // the "&Stop" button: sets stopflag
//   if (engine.RequestClose()) close now;     // else the scan stops and the window closes after
//
// Stop: stopflag is the one stop token. Each scan clears it on entry; the walkers read it at
// every entry, the drive loops between drives and the item scans between items. A scan that a
// stop (or a failure) kept from examining every drive or item it was given is never reported as
// finished: its window line, session-log line and final status say what was left, and
// LastScan().complete() is false, so nobody may call the computer clean after it. Scans do not
// nest: a scan asked for while one runs (through the messages it lets run) is refused.
// Failures: a failure while examining one file becomes a problem entry for that file and a
// session-log line, and the scan goes on; a failure of the scan's own steps is logged and the
// end-of-scan steps (timer, "&Close", status, problems) run all the same.
//
// The state (definitions, clean list, options, counters, stopflag, scannedfiles) belongs to the
// caller, as do the problem list (the scan window's) and the observer. The shared pieces:
//   QueryFile(p)         the test chain deciding whether a walked file is examined
//   CheckFile(p)         fingerprint of p against every fingerprint of every trojan: every match,
//                        in database order and stored order, goes to AddCleanerRecord
//   ExamineItem(x)       a folder is walked with the test chain; anything else is examined
//                        whole (exception test, archive hook, CheckFile)
//   IsExcepted, IsIgnored, HasScanExtension   the single tests
// Hooks for the archive scan and the memory scan of other parts; unset hooks do nothing.
// The files a walk accepts are examined at once, or handed to a FileQueue (the console scanner's
// workers) that fingerprints them elsewhere and reports each back, in walk order, through
// FileExamined on the scan's thread; the engine drains the queue at the end of every walk, at the
// end of the scan, and the archive scan drains it before it examines an archive, so that finds,
// problems and log lines come out in the order an unqueued scan gives them.
// The scan's problem log goes to problemlogpath (default: program directory + "problems.log").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/engine_state.h"
#include "scan/file_walker.h"
#include "scan/fingerprint.h"
#include "scan/problem_log.h"
#include "scan/scan_observer.h"

namespace tarnex {

// The extension list, in its order ("extlist", filled at start-up).
extern const char* const kScanExtensions[17];
void FillExtList(TEngineState& state);

class TScanEngine {
 public:
  TScanEngine(TEngineState& state, TScanObserver& observer, ProblemList& problems);
  ~TScanEngine();
  TScanEngine(const TScanEngine&) = delete;
  TScanEngine& operator=(const TScanEngine&) = delete;

  std::function<void(TScanEngine&, const std::string& path)> ArchiveScan;
  std::function<void(TScanEngine&, int platform)> MemoryScan;
  // Called for every match CheckFile finds, after AddCleanerRecord (the console lists finds).
  std::function<void(const std::string& path, int trojan)> OnFind;
  class FileQueue {
   public:
    virtual ~FileQueue() = default;
    // Takes a file the walk accepted, in walk order.
    virtual void Push(const std::string& path) = 0;
    // Returns once every file pushed has gone through FileExamined, in the order pushed.
    virtual void Drain() = 0;
  };
  // Unset: files are examined at once (the GUI's scans).
  FileQueue* file_queue = nullptr;
  void DrainFileQueue() {
    if (file_queue != nullptr) file_queue->Drain();
  }
  // What CheckFile does once the file is read, for a fingerprint made elsewhere: the problem of a
  // file that could not be opened, or the matches; a failure becomes the file's problem.
  void FileExamined(const std::string& path, FingerprintResult result, platform::ErrorCode error,
                    const char* fingerprint);
  // Empty: problems are counted and shown but not saved.
  std::string problemlogpath;
  // The counting pass only sizes the gauge and the time estimate; a caller that shows neither
  // (the console scanner without a terminal) may turn it off: folders then count nothing.
  bool countfiles = true;
  // The window's scans keep every examined path in `scannedfiles` until the next scan; a caller
  // that never reads the list (the console scanner) turns this off, so a scan's memory does not
  // grow with the tree.
  bool keepscannedfiles = true;

  void StartDriveScan();
  void ScanDroppedItems(const std::vector<std::string>& items);
  // `skip_switches`: arguments containing "/" are switches (counted, not examined). The console
  // scanner, whose options are parsed already, passes false.
  bool ScanCommandLine(const std::vector<std::string>& args, bool skip_switches = true);

  void ElapsedTick();
  void RequestStop();
  // A close of the main window: true when nothing is running (close now); during a scan the
  // scan is stopped and the main window closed (CloseMainWindow) once the scan has returned.
  bool RequestClose();
  bool Scanning() const { return scanning_; }

  // The root walked for a drive letter; unset: the letter + ":\".
  std::function<std::string(char letter)> DriveRoot;

  bool QueryFile(const std::string& path);
  void CheckFile(const std::string& path);
  // A find made outside CheckFile (the archive scan files the archive itself): AddCleanerRecord,
  // counted for the found list, then OnFind.
  void AddFind(int trojan, const std::string& path);
  // A problem met outside CheckFile (an archive not fully examined): a session-log line and a
  // problem entry for `subject`, shown like any other.
  void AddProblem(const std::string& subject, const std::string& problem,
                  const std::string& solution);
  void ExamineItem(const std::string& path);
  bool IsExcepted(const std::string& path) const;
  bool IsIgnored(const std::string& text) const;
  bool HasScanExtension(const std::string& ext) const;

  // Number of trojan names the scan window's found list received since it was opened.
  int FoundNames() const { return found_names_; }
  // The statistics of the last scan that ran to its end (stopped or not): whether it examined
  // everything it was asked to (complete()) and what it left.
  const TScanStatistics& LastScan() const { return last_; }

 private:
  class FoundForwarder;
  class ScanScope;

  template <class Stage>
  bool Guarded(const char* what, Stage stage);
  void ExamineFile(const std::string& path, bool archive);
  void MatchFingerprint(const std::string& path, FingerprintResult result,
                        platform::ErrorCode error, const char* fingerprint);
  void WalkFolder(const std::string& root);
  void FileFailed(const std::string& path, const std::string& why);
  bool IsExceptedFile(const std::string& path) const;
  bool IgnoredText(std::string_view text) const;
  std::string DriveRootOf(char letter) const;

  void OpenWindow();
  void CountItem(const std::string& item, bool is_folder);
  void EndWithProblems(const std::string& question, bool ask);
  void EndExamining(TScanStatistics& stats, int32_t items_done);
  void FinalStatus(TScanStatistics& stats, const std::string& finished_text);
  void BuildIndex();
  void StartClock();
  bool ExecutableByContent(const std::string& path);
  void ForwardNewProblems(size_t before);
  TScanProgress Progress() const;

  TEngineState& state_;
  TScanObserver& observer_;
  ProblemList& problems_;
  std::unique_ptr<FoundForwarder> forwarder_;
  int found_names_ = 0;
  TScanStatistics last_;
  bool scanning_ = false;
  bool close_pending_ = false;
  bool linked_folder_logged_ = false;

  TFileWalker filecounter;
  TFileWalker FileIterator;
  std::unique_ptr<Fingerprinter> fingerprinter_;
  std::string query_lower_;  // QueryFile's lower-case copy of the path

  // Fingerprint index: (fingerprint, trojan, slot) sorted by fingerprint, then database order.
  struct IndexEntry {
    std::string fingerprint;
    int trojan;
    int slot;
  };
  std::vector<IndexEntry> index_;
  int indexed_count_ = -1;
  int32_t indexed_fingerprints_ = -1;
};

}  // namespace tarnex
