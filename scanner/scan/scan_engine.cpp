#include "scan/scan_engine.h"

#include <algorithm>
#include <exception>

#include "platform/dir_walk.h"
#include "platform/exe_query.h"
#include "platform/file_read.h"
#include "platform/local_clock.h"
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

// Lower case as the scan compares names: ASCII letters only, other bytes unchanged.
std::string Lower(const std::string& s) {
  std::string l = s;
  for (char& c : l) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return l;
}

// Where the name part of a path starts: after the last separator or drive colon.
size_t NameStart(const std::string& path) {
  const char seps[] = {platform::kPathSeparator, ':', '\0'};
  const size_t at = path.find_last_of(seps);
  return at == std::string::npos ? 0 : at + 1;
}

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
  FileIterator.Options = fiPath | fiRecurseFolders;
  FileIterator.OnQueryFile = [this](const std::string& path, bool& accept) {
    accept = QueryFile(path);
  };
  FileIterator.OnFile = [this](const std::string& path) {
    state_.scannedfiles.push_back(path);
    CheckFile(path);
  };
  FileIterator.OnNewDirectory = [this](const std::string& folder) {
    if (!observer_.IsMinimized()) observer_.SetFileInfo(FileLineText(folder));
  };
}

TScanEngine::~TScanEngine() = default;

void TScanEngine::RequestStop() {
  state_.stopflag = true;
  filecounter.Stop();
  FileIterator.Stop();
}

bool TScanEngine::IsExcepted(const std::string& path) const {
  const std::string name = path.substr(NameStart(path));
  return std::find(state_.exceptlist.begin(), state_.exceptlist.end(), name) !=
         state_.exceptlist.end();
}

bool TScanEngine::IsIgnored(const std::string& text) const {
  if (text.empty()) return false;
  for (const std::string& g : state_.options.ignore) {
    if (g.empty()) continue;
    if (text.find(g) != std::string::npos || g.find(text) != std::string::npos) return true;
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
    observer_.StepGauge(1);
    if (state_.filesdone % 10 == 0) observer_.LetMessagesRun();

    const std::string l = Lower(path);
    const size_t name_at = NameStart(l);
    const std::string n = l.substr(name_at);
    const std::string d = l.substr(0, name_at);
    const size_t dot = n.rfind('.');
    const std::string e = dot == std::string::npos ? std::string() : n.substr(dot);

    if (IsExcepted(l) || IsIgnored(l)) return false;
    if (IsIgnored(e) || IsIgnored(n) || IsIgnored(d)) return false;
    if (HasScanExtension(e)) return true;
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
  std::string fingerprint;
  const size_t before = problems_.lines.size();
  const bool ok = fingerprinter_->FileFingerprint(path, fingerprint, &problems_);
  ForwardNewProblems(before);
  if (!ok) return;
  if (indexed_count_ != state_.trojans.count ||
      indexed_fingerprints_ != state_.trojans.fingerprintcount) {
    BuildIndex();
  }
  auto it = std::lower_bound(
      index_.begin(), index_.end(), fingerprint,
      [](const IndexEntry& e, const std::string& fp) { return e.fingerprint < fp; });
  for (; it != index_.end() && it->fingerprint == fingerprint; ++it) {
    AddCleanerRecord(state_, it->trojan, path, forwarder_.get());
    if (OnFind) OnFind(path, it->trojan);
  }
}

void TScanEngine::AddFind(int trojan, const std::string& path) {
  AddCleanerRecord(state_, trojan, path, forwarder_.get());
  if (OnFind) OnFind(path, trojan);
}

void TScanEngine::ExamineItem(const std::string& path) {
  if (platform::IsFolder(path)) {
    FileIterator.RootFolder = path;
    FileIterator.Run();
    return;
  }
  if (IsExcepted(path)) return;
  if (ArchiveScan) ArchiveScan(*this, path);
  CheckFile(path);
}

void TScanEngine::ElapsedTick() {
  TEngineState& s = state_;
  s.elapsedsecs = static_cast<int32_t>((platform::TickCountMs() - s.starttick) / 1000u);
  if (s.elapsedsecs <= 0) return;
  observer_.SetFilesScanned(std::to_string(s.filesdone));
  observer_.SetElapsedTime(TickElapsedText(s.elapsedsecs));
  s.lastrate = s.filesdone / s.elapsedsecs;
  s.ratesum += s.lastrate;
  const int32_t rate = s.ratesum / s.elapsedsecs;
  if (rate > 0) {
    const int32_t remaining = (s.filestotal - s.filesdone) / rate;
    if (remaining % 60 > 0) {
      observer_.SetTimeLeft(
          TimeLeftText(remaining, static_cast<double>(s.ratesum) / s.elapsedsecs));
    }
  }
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

// The elapsed-time clock of the examining pass: counts from now, the timer ticks from here on.
void TScanEngine::StartClock() {
  state_.starttick = platform::TickCountMs();
  state_.elapsedsecs = 0;
  state_.filesdone = 0;
  observer_.StartTimer();
}

void TScanEngine::StartDriveScan() {
  TEngineState& s = state_;
  try {
    observer_.SetStatus(true, "Scanning...");
    WriteLog(s, "Beginning Scan");
    s.scannedfiles.clear();
    OpenWindow();
    observer_.SetMainWindowEnabled(false);
    observer_.SetGaugePos(0);
    observer_.SetAnimation(true);
    s.filestotal = 0;
    s.ratesum = 0;
    ClearCleanList(s);
    BuildIndex();

    observer_.SetFileInfo("Scanning active memory... one moment");
    WriteLog(s, "Scanning active memory...");
    observer_.LetMessagesRun();
    if (MemoryScan) MemoryScan(*this, s.platform == 2 ? 2 : 1);
    WriteLog(s, "Active memory scan complete.");

    observer_.SetFileInfo("Gathering system information... one moment");
    observer_.LetMessagesRun();
    observer_.SetGaugeMax(static_cast<int>(s.drives.size()));
    observer_.SetGaugePos(0);

    for (char letter : s.drives) {
      WriteLog(s, std::string("File Count for Drive ") + letter);
      filecounter.RootFolder = std::string(1, letter) + ":\\";
      filecounter.Run();
      observer_.StepGauge(1);
      if (s.stopflag) break;
    }
    WriteLog(s, "File count is " + std::to_string(s.filestotal));
    observer_.SetGaugeMax(s.filestotal);

    StartClock();
    observer_.SetGaugePos(0);
    observer_.LetMessagesRun();

    for (char letter : s.drives) {
      if (s.stopflag) break;
      WriteLog(s, std::string("Scanning Drive ") + letter);
      FileIterator.RootFolder = std::string(1, letter) + ":\\";
      FileIterator.Run();
    }

    observer_.StopTimer();
    observer_.SetStopCaption("&Close");
    observer_.SetGaugePos(s.filestotal);
    observer_.SetAnimation(false);
    observer_.SetTimeLeft("");
    observer_.SetFileInfo("Scan completed.");
    WriteLog(s, "Scan Complete");
    if (found_names_ > 0) observer_.EnableFoundButtons();
    EndWithProblems(
        "There were problems detecting during scanning, do you wish to view the problem log?",
        true);
    if (s.options.autoclean) observer_.CleanAll();
    observer_.SetStatus(false, DriveScanStatusText(s.filesdone, s.elapsedsecs, s.ratesum));
  } catch (const std::exception&) {
    // A failure ends the sequence without a message.
  }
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
  TEngineState& s = state_;
  try {
    s.stopflag = false;
    OpenWindow();
    observer_.SetStatus(true, "Scanning...");
    ClearCleanList(s);
    BuildIndex();
    observer_.SetGaugePos(0);
    observer_.SetAnimation(true);

    StartClock();
    s.filestotal = 0;

    for (const std::string& item : items) CountItem(item, platform::IsFolder(item));
    observer_.SetGaugeMax(s.filestotal);

    for (const std::string& item : items) {
      observer_.StepGauge(1);
      s.filesdone += 1;
      observer_.SetFileInfo(FileLineText(item));
      observer_.SetFilesScanned(std::to_string(s.filesdone));
      observer_.SetElapsedTime(ItemElapsedText(s.elapsedsecs));
      ExamineItem(item);
    }

    observer_.SetStopCaption("&Close");
    observer_.StopTimer();
    observer_.SetAnimation(false);
    observer_.SetFileInfo("Scan completed.");
    if (found_names_ > 0) observer_.EnableFoundButtons();
    EndWithProblems(
        "There were problems detecting during cleaning, do you wish to view the problem log?",
        true);
    observer_.SetTimeLeft("");
    observer_.SetStatus(false, ItemScanStatusText(s.filesdone, s.elapsedsecs));
  } catch (const std::exception&) {
    // A failure ends the sequence without a message.
  }
}

bool TScanEngine::ScanCommandLine(const std::vector<std::string>& args, bool skip_switches) {
  TEngineState& s = state_;
  const auto is_switch = [skip_switches](const std::string& a) {
    return skip_switches && a.find('/') != std::string::npos;
  };
  try {
    s.stopflag = false;
    OpenWindow();
    if (!s.options.silent) observer_.ShowWindows();
    observer_.SetStatus(true, "Scanning...");
    s.scannedfiles.clear();
    s.filestotal = 0;
    BuildIndex();

    for (const std::string& a : args) CountItem(a, !is_switch(a) && platform::IsFolder(a));
    observer_.SetGaugeMax(s.filestotal);
    observer_.SetGaugePos(0);
    observer_.SetAnimation(true);

    StartClock();

    for (const std::string& a : args) {
      if (is_switch(a)) continue;
      observer_.StepGauge(1);
      s.filesdone += 1;
      observer_.SetFileInfo(FileLineText(a));
      observer_.SetFilesScanned(std::to_string(s.filesdone));
      observer_.SetElapsedTime(ItemElapsedText(s.elapsedsecs));
      observer_.LetMessagesRun();
      ExamineItem(a);
    }

    observer_.SetStopCaption("&Close");
    observer_.StopTimer();
    observer_.SetAnimation(false);
    observer_.SetGaugePos(s.filestotal);
    observer_.SetFileInfo("Scan completed.");
    if (found_names_ > 0) observer_.EnableFoundButtons();
    EndWithProblems(
        "There were problems detecting during cleaning, do you wish to view the problem log?",
        !s.options.silent);
    observer_.SetTimeLeft("");
    observer_.SetStatus(false, ItemScanStatusText(s.filesdone, s.elapsedsecs));

    const bool found = found_names_ > 0;
    if (s.options.autoclean) {
      if (found) {
        observer_.CleanAll();
      } else if (s.options.silent) {
        observer_.CloseMainWindow();
      }
    } else if (s.options.silent) {
      observer_.CloseMainWindow();
    }
    return found;
  } catch (const std::exception&) {
    return found_names_ > 0;
  }
}

}  // namespace tarnex
