#include "scan/scan_engine.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "platform/ascii.h"
#include "platform/dir_walk.h"
#include "platform/exe_query.h"
#include "platform/file_read.h"
#include "platform/local_clock.h"
#include "platform/paths.h"
#include "scan/clean_list.h"
#include "scan/scan_texts.h"
#include "scan/session_log.h"

namespace tarnex {

const char* const kScanExtensions[17] = {".com", ".exe", ".dll", ".sys", ".vxd", ".ocx",
                                         ".reg", ".ini", ".bin", ".drv", ".scr", ".cpl",
                                         ".bat", ".vbs", ".shs", ".htm", ".html"};

void FillExtList(TEngineState& state) {
  state.extlist.assign(std::begin(kScanExtensions), std::end(kScanExtensions));
}

namespace {

constexpr char kProblemsLog[] = "problems.log";

}  // namespace

// Counts the names the found list receives and passes everything on to the scan's observer.
class TScanEngine::FoundForwarder : public TDefsObserver {
 public:
  FoundForwarder(TScanObserver& target, int& count) : target_(target), count_(count) {}
  void SetStatus(bool busy, const std::string& text) override { target_.SetStatus(busy, text); }
  void FoundListAdd(const std::string& name) override {
    ++count_;
    target_.FoundListAdd(name);
  }
  void LetMessagesRun() override { target_.LetMessagesRun(); }

 private:
  TScanObserver& target_;
  int& count_;
};

TScanEngine::TScanEngine(TEngineState& state, TScanObserver& observer, ProblemList& problems)
    : state_(state),
      observer_(observer),
      problems_(problems),
      forwarder_(std::make_unique<FoundForwarder>(observer, found_names_)),
      fingerprinter_(std::make_unique<Fingerprinter>()) {
  problemlogpath = state.localpath + kProblemsLog;
  filecounter.Options = fiRecurseFolders;
  filecounter.OnFile = [this](const std::string&) {
    state_.filestotal += 1;
    if (state_.filestotal % 100 == 0) observer_.LetMessagesRun();
  };
  filecounter.UseStopToken(&state_.stopflag);
  FileIterator.Options = fiPath | fiRecurseFolders;
  FileIterator.UseStopToken(&state_.stopflag);
  FileIterator.OnQueryFile = [this](const std::string& path, bool& accept) {
    accept = QueryFile(path);
  };
  FileIterator.OnFile = [this](const std::string& path) {
    if (keepscannedfiles) state_.scannedfiles.push_back(path);
    if (file_queue == nullptr) {
      ExamineFile(path, false);
      return;
    }
    try {
      file_queue->Push(path);
    } catch (...) {
      // No room for the file in the queue: examine it here, after the files before it.
      DrainFileQueue();
      ExamineFile(path, false);
    }
  };
  FileIterator.OnNewDirectory = [this](const std::string& folder) {
    observer_.FolderEntered(folder);
  };
  // A junction or link may lead back up the tree: never entered, said once per scan.
  FileIterator.OnLinkedFolder = [this](const std::string& folder) {
    if (linked_folder_logged_) return;
    linked_folder_logged_ = true;
    WriteLog(state_, "Linked folders (junctions, mount points, links) are not followed, such as " +
                         folder);
  };
}

TScanEngine::~TScanEngine() = default;

// The walkers read stopflag itself at every entry, so a stop that arrives between two walks
// (between drives, between dropped items) still counts; only the start of a scan clears it.
void TScanEngine::RequestStop() {
  state_.stopflag = true;
}

bool TScanEngine::RequestClose() {
  if (!scanning_) return true;
  close_pending_ = true;
  RequestStop();
  return false;
}

// Marks the engine busy for one scan. A second scan asked for while one runs (its request came
// in through the messages the first one lets run) is refused, and a close asked for meanwhile
// is carried out once the scan has returned.
class TScanEngine::ScanScope {
 public:
  ScanScope(TScanEngine& engine, TScanKind kind) : engine_(engine), entered_(!engine.scanning_) {
    if (!entered_) return;
    engine_.scanning_ = true;
    engine_.close_pending_ = false;
    engine_.linked_folder_logged_ = false;
    engine_.state_.stopflag = false;
    stats.kind = kind;
    engine_.Guarded("The scan", [&] { engine_.observer_.ScanStarted(kind); });
  }
  ~ScanScope() {
    if (!entered_) return;
    const TEngineState& s = engine_.state_;
    stats.filesdone = s.filesdone;
    stats.filestotal = s.filestotal;
    stats.elapsedsecs = s.elapsedsecs;
    stats.foundnames = engine_.found_names_;
    stats.stopped = s.stopflag;
    stats.problems = 0;
    for (const std::string& line : engine_.problems_.lines)
      stats.problems += line.rfind("PROBLEM: ", 0) == 0 ? 1 : 0;
    engine_.last_ = stats;
    engine_.Guarded("The end of the scan", [&] { engine_.observer_.ScanFinished(stats); });
    engine_.scanning_ = false;
    if (engine_.close_pending_) {
      engine_.close_pending_ = false;
      try {
        engine_.observer_.CloseMainWindow();
      } catch (...) {
        // Closing is the user's last wish; nothing is left to report it to.
      }
    }
  }
  ScanScope(const ScanScope&) = delete;
  ScanScope& operator=(const ScanScope&) = delete;
  bool entered() const { return entered_; }
  TScanStatistics stats;  // the scan fills in its status text and whether a step failed

 private:
  TScanEngine& engine_;
  bool entered_;
};

// Runs one stage of a scan; a failure ends the stage with a session-log line instead of leaving
// the scan half-done (the end-of-scan steps run in any case).
template <class Stage>
bool TScanEngine::Guarded(const char* what, Stage stage) {
  try {
    stage();
    return true;
  } catch (const std::exception& e) {
    WriteLog(state_, std::string(what) + " ended by an error: " + e.what());
  } catch (...) {
    WriteLog(state_, std::string(what) + " ended by an unknown error");
  }
  return false;
}

// The whole examination of one file that the scan has decided to examine. A failure here becomes
// a problem entry for that file and a session-log line; the scan goes on with the next file.
void TScanEngine::ExamineFile(const std::string& path, bool archive) {
  try {
    observer_.FileExamined(path);
    if (archive && ArchiveScan) ArchiveScan(*this, path);
    CheckFile(path);
  } catch (const std::exception& e) {
    FileFailed(path, e.what());
  } catch (...) {
    FileFailed(path, "unknown error");
  }
}

void TScanEngine::FileFailed(const std::string& path, const std::string& why) {
  const size_t before = problems_.lines.size();
  try {
    WriteLog(state_, "Could not scan " + path + ": " + why);
    problems_.AddProblem({path}, "Could not scan this file.  " + why,
                         "Inspect the file manually or ask for help.");
    ForwardNewProblems(before);
  } catch (...) {
    // Out of memory while reporting: the file stays unreported, the scan goes on.
  }
}

bool TScanEngine::IsExceptedFile(const std::string& path) const {
  return IsExcepted(platform::AsciiLower(path));
}

std::string TScanEngine::DriveRootOf(char letter) const {
  return DriveRoot ? DriveRoot(letter) : std::string(1, letter) + ":\\";
}

bool TScanEngine::IsExcepted(const std::string& path) const {
  const std::string name = platform::FileNamePart(path);
  return std::find(state_.exceptlist.begin(), state_.exceptlist.end(), name) !=
         state_.exceptlist.end();
}

bool TScanEngine::IsIgnored(const std::string& text) const {
  return IgnoredText(text);
}

bool TScanEngine::IgnoredText(std::string_view text) const {
  if (text.empty()) return false;
  for (const std::string& g : state_.options.ignore) {
    if (g.empty()) continue;
    if (text.find(g) != std::string_view::npos ||
        std::string_view(g).find(text) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool TScanEngine::HasScanExtension(const std::string& ext) const {
  return std::find(state_.extlist.begin(), state_.extlist.end(), ext) != state_.extlist.end();
}

bool TScanEngine::ExecutableByContent(const std::string& path) {
  if (state_.platform == 2) return platform::IsExecutableByType(path);
  platform::ErrorCode error = 0;
  platform::SharedReadFile file = platform::SharedReadFile::Open(path, &error);
  if (!file.is_open()) return false;
  char head[2] = {};
  return file.ReadUpTo(head, 2, &error) == 2 && head[0] == 'M' && head[1] == 'Z';
}

bool TScanEngine::QueryFile(const std::string& path) {
  try {
    state_.filesdone += 1;
    observer_.FileWalked();
    if (state_.filesdone % 10 == 0) observer_.LetMessagesRun();

    // Every walked file passes here: the lower-case name lives in a buffer kept between files,
    // and its parts are views of it.
    std::string& lower = query_lower_;
    lower.assign(path);
    for (char& c : lower) c = platform::AsciiLower(c);
    const std::string_view l(lower);
    const size_t name_at = platform::NameStart(lower);
    const std::string_view n = l.substr(name_at);
    const std::string_view d = l.substr(0, name_at);
    const size_t dot = n.rfind('.');
    const std::string_view e = dot == std::string_view::npos ? std::string_view() : n.substr(dot);

    // The exception test of IsExceptedFile: the lower-case file name.
    if (std::find(state_.exceptlist.begin(), state_.exceptlist.end(), n) !=
            state_.exceptlist.end() ||
        IgnoredText(l)) {
      return false;
    }
    if (IgnoredText(e) || IgnoredText(n) || IgnoredText(d)) return false;
    if (std::find(state_.extlist.begin(), state_.extlist.end(), e) != state_.extlist.end())
      return true;
    if (state_.options.scanzips && ArchiveScan) ArchiveScan(*this, path);
    if (!state_.options.scanstealth) return false;
    return ExecutableByContent(path);
  } catch (const std::exception&) {
    return false;
  }
}

void TScanEngine::BuildIndex() {
  index_.clear();
  const ttrojans& db = state_.trojans;
  for (int t = 0; t < db.count; ++t) {
    const ttrojanrec& trojan = db.trojan[t];
    for (int f = 0; f < trojan.fingerprintcount; ++f)
      index_.push_back({trojan.fingerprints[f], t, f});
  }
  // Stable: entries with equal fingerprints stay in database order, then stored order.
  std::stable_sort(index_.begin(), index_.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return a.fingerprint < b.fingerprint;
  });
  indexed_count_ = db.count;
  indexed_fingerprints_ = db.fingerprintcount;
}

void TScanEngine::ForwardNewProblems(size_t before) {
  if (problems_.lines.size() > before) {
    observer_.ProblemBlock(std::vector<std::string>(
        problems_.lines.begin() + static_cast<long>(before), problems_.lines.end()));
  }
}

void TScanEngine::CheckFile(const std::string& path) {
  platform::ErrorCode error = 0;
  const FingerprintResult result = fingerprinter_->Fingerprint(path, &error);
  MatchFingerprint(path, result, error, fingerprinter_->digestbuf());
}

void TScanEngine::FileExamined(const std::string& path, FingerprintResult result,
                               platform::ErrorCode error, const char* fingerprint) {
  try {
    MatchFingerprint(path, result, error, fingerprint);
  } catch (const std::exception& e) {
    FileFailed(path, e.what());
  } catch (...) {
    FileFailed(path, "unknown error");
  }
}

void TScanEngine::MatchFingerprint(const std::string& path, FingerprintResult result,
                                   platform::ErrorCode error, const char* fingerprint) {
  if (result == FingerprintResult::kOpenFailed) {
    const size_t before = problems_.lines.size();
    AddOpenProblem(problems_, path, error);
    ForwardNewProblems(before);
    return;
  }
  if (result != FingerprintResult::kDone) return;
  if (indexed_count_ != state_.trojans.count ||
      indexed_fingerprints_ != state_.trojans.fingerprintcount) {
    BuildIndex();
  }
  const std::string_view fp(fingerprint, kFingerprintLength);
  auto it = std::lower_bound(
      index_.begin(), index_.end(), fp,
      [](const IndexEntry& e, std::string_view f) { return std::string_view(e.fingerprint) < f; });
  for (; it != index_.end() && std::string_view(it->fingerprint) == fp; ++it) {
    AddCleanerRecord(state_, it->trojan, path, forwarder_.get());
    if (OnFind) OnFind(path, it->trojan);
  }
}

void TScanEngine::AddProblem(const std::string& subject, const std::string& problem,
                             const std::string& solution) {
  const size_t before = problems_.lines.size();
  WriteLog(state_, subject + ": " + problem);
  problems_.AddProblem({subject}, problem, solution);
  ForwardNewProblems(before);
}

void TScanEngine::AddFind(int trojan, const std::string& path) {
  AddCleanerRecord(state_, trojan, path, forwarder_.get());
  if (OnFind) OnFind(path, trojan);
}

// A walk ends with every file it accepted examined, queued or not.
void TScanEngine::WalkFolder(const std::string& root) {
  FileIterator.RootFolder = root;
  FileIterator.Run();
  DrainFileQueue();
}

void TScanEngine::ExamineItem(const std::string& path) {
  if (platform::IsFolder(path)) {
    WalkFolder(path);
    return;
  }
  // The same exception test as the walk's: names compare in lower case.
  if (IsExceptedFile(path)) return;
  ExamineFile(path, true);
}

void TScanEngine::ElapsedTick() {
  TEngineState& s = state_;
  s.elapsedsecs = static_cast<int32_t>((platform::TickCountMs() - s.starttick) / 1000u);
  if (s.elapsedsecs <= 0) return;
  s.lastrate = s.filesdone / s.elapsedsecs;
  s.ratesum += s.lastrate;
  observer_.ElapsedTick(Progress());
}

TScanProgress TScanEngine::Progress() const {
  return TScanProgress{state_.filesdone, state_.filestotal, state_.elapsedsecs, state_.ratesum};
}

void TScanEngine::OpenWindow() {
  found_names_ = 0;
  problems_.Clear();
  observer_.OpenScanWindow();
}

void TScanEngine::EndWithProblems(const std::string& question, bool ask) {
  if (!problems_.flag) return;
  problems_.flag = false;
  if (problemlogpath.empty()) return;
  WriteLog(state_, "There were problems encountered while scanning, please see " + problemlogpath);
  SaveProblemLog(problems_, problemlogpath);
  if (ask && observer_.Confirm(question)) observer_.OpenProblemLog(problemlogpath);
}

// The examining is over: the window's end-of-scan lines, and a session-log line for a scan that
// a stop or a failure kept from examining everything it was asked to.
void TScanEngine::EndExamining(TScanStatistics& stats, int32_t items_done) {
  stats.itemsleft = stats.items - items_done;
  DrainFileQueue();
  observer_.StopTimer();
  // Logged before the window shows the end, so that whoever sees "&Close" finds the line.
  if (!stats.complete()) WriteLog(state_, IncompleteScanText(stats));
  observer_.ScanCompleted(Progress(), found_names_, stats.complete());
}

// The final status: the statistics of a finished scan, or what an unfinished one left undone.
void TScanEngine::FinalStatus(TScanStatistics& stats, const std::string& finished_text) {
  if (stats.complete()) {
    stats.status = finished_text;
  } else {
    stats.filesdone = state_.filesdone;
    stats.elapsedsecs = state_.elapsedsecs;
    stats.status = IncompleteScanText(stats);
  }
  observer_.SetStatus(false, stats.status);
}

// The elapsed-time clock of the examining pass: counts from now, the timer ticks from here on.
void TScanEngine::StartClock() {
  state_.starttick = platform::TickCountMs();
  state_.elapsedsecs = 0;
  state_.filesdone = 0;
  observer_.StartTimer();
}

void TScanEngine::StartDriveScan() {
  ScanScope scope(*this, TScanKind::kDrive);
  if (!scope.entered()) return;
  TEngineState& s = state_;
  scope.stats.items = static_cast<int32_t>(s.drives.size());
  int32_t drives_done = 0;
  scope.stats.failed = !Guarded("The scan", [&] {
    observer_.SetStatus(true, "Scanning...");
    WriteLog(s, "Beginning Scan");
    s.scannedfiles.clear();
    OpenWindow();
    observer_.SetMainWindowEnabled(false);
    observer_.ScanShown();
    s.filestotal = 0;
    s.filesdone = 0;  // a scan that ends early reports its own count, not the last scan's
    s.ratesum = 0;
    ClearCleanList(s);
    BuildIndex();

    observer_.MemoryScanStarted();
    WriteLog(s, "Scanning active memory...");
    observer_.LetMessagesRun();
    if (MemoryScan) MemoryScan(*this, s.platform == 2 ? 2 : 1);
    WriteLog(s, "Active memory scan complete.");

    observer_.CountingStarted(static_cast<int>(s.drives.size()));
    observer_.LetMessagesRun();

    for (char letter : s.drives) {
      WriteLog(s, std::string("File Count for Drive ") + letter);
      filecounter.RootFolder = DriveRootOf(letter);
      filecounter.Run();
      observer_.DriveCounted(letter);
      if (s.stopflag) break;
    }
    WriteLog(s, "File count is " + std::to_string(s.filestotal));
    observer_.Counted(s.filestotal);

    StartClock();
    observer_.LetMessagesRun();

    for (char letter : s.drives) {
      if (s.stopflag) break;
      WriteLog(s, std::string("Scanning Drive ") + letter);
      WalkFolder(DriveRootOf(letter));
      if (!s.stopflag) ++drives_done;
    }
  });

  // The end of the scan, whatever happened above.
  Guarded("The end of the scan", [&] {
    EndExamining(scope.stats, drives_done);
    if (scope.stats.complete()) WriteLog(s, "Scan Complete");
  });
  Guarded("The end of the scan", [&] {
    EndWithProblems(
        "There were problems detecting during scanning, do you wish to view the problem log?",
        true);
  });
  Guarded("Cleaning after the scan", [&] {
    if (s.options.autoclean) observer_.CleanAll();
  });
  Guarded("The end of the scan", [&] {
    FinalStatus(scope.stats, DriveScanStatusText(s.filesdone, s.elapsedsecs, s.ratesum));
  });
}

void TScanEngine::CountItem(const std::string& item, bool is_folder) {
  if (is_folder) {
    if (!countfiles) return;
    filecounter.RootFolder = item;
    filecounter.Run();
  } else {
    state_.filestotal += 1;
  }
}

void TScanEngine::ScanDroppedItems(const std::vector<std::string>& items) {
  ScanScope scope(*this, TScanKind::kDropped);
  if (!scope.entered()) return;
  TEngineState& s = state_;
  scope.stats.items = static_cast<int32_t>(items.size());
  int32_t items_done = 0;
  scope.stats.failed = !Guarded("The scan", [&] {
    OpenWindow();
    observer_.SetStatus(true, "Scanning...");
    ClearCleanList(s);
    BuildIndex();
    observer_.ScanShown();

    StartClock();
    s.filestotal = 0;

    for (const std::string& item : items) {
      if (s.stopflag) break;
      CountItem(item, platform::IsFolder(item));
    }
    observer_.Counted(s.filestotal);

    for (const std::string& item : items) {
      if (s.stopflag) break;
      s.filesdone += 1;
      observer_.ItemStarted(Progress(), item);
      ExamineItem(item);
      if (!s.stopflag) ++items_done;
    }
  });

  Guarded("The end of the scan", [&] { EndExamining(scope.stats, items_done); });
  Guarded("The end of the scan", [&] {
    EndWithProblems(
        "There were problems detecting during cleaning, do you wish to view the problem log?",
        true);
  });
  Guarded("The end of the scan", [&] {
    FinalStatus(scope.stats, ItemScanStatusText(s.filesdone, s.elapsedsecs));
  });
}

bool TScanEngine::ScanCommandLine(const std::vector<std::string>& args, bool skip_switches) {
  ScanScope scope(*this, TScanKind::kCommandLine);
  if (!scope.entered()) return false;
  TEngineState& s = state_;
  const auto is_switch = [skip_switches](const std::string& a) {
    return skip_switches && a.find('/') != std::string::npos;
  };
  scope.stats.items =
      static_cast<int32_t>(std::count_if(args.begin(), args.end(), [&](const std::string& a) {
        return !is_switch(a);
      }));
  int32_t items_done = 0;
  scope.stats.failed = !Guarded("The scan", [&] {
    OpenWindow();
    if (!s.options.silent) observer_.ShowWindows();
    observer_.SetStatus(true, "Scanning...");
    s.scannedfiles.clear();
    s.filestotal = 0;
    s.filesdone = 0;
    BuildIndex();
    observer_.ScanShown();

    for (const std::string& a : args) {
      if (s.stopflag) break;
      CountItem(a, !is_switch(a) && platform::IsFolder(a));
    }
    observer_.Counted(s.filestotal);

    StartClock();

    for (const std::string& a : args) {
      if (s.stopflag) break;
      if (is_switch(a)) continue;
      s.filesdone += 1;
      observer_.ItemStarted(Progress(), a);
      observer_.LetMessagesRun();
      if (s.stopflag) break;
      ExamineItem(a);
      if (!s.stopflag) ++items_done;
    }
  });

  Guarded("The end of the scan", [&] { EndExamining(scope.stats, items_done); });
  Guarded("The end of the scan", [&] {
    EndWithProblems(
        "There were problems detecting during cleaning, do you wish to view the problem log?",
        !s.options.silent);
  });
  Guarded("The end of the scan", [&] {
    FinalStatus(scope.stats, ItemScanStatusText(s.filesdone, s.elapsedsecs));
  });

  const bool found = found_names_ > 0;
  Guarded("The end of the scan", [&] {
    if (s.options.autoclean) {
      if (found) {
        observer_.CleanAll();
      } else if (s.options.silent) {
        observer_.CloseMainWindow();
      }
    } else if (s.options.silent) {
      observer_.CloseMainWindow();
    }
  });
  return found;
}

}  // namespace tarnex
