/*
 * Turns command-line arguments into one scan and an exit status of 0, 1 or 2. ParseArgs fills a
 * Settings, RunTarnexScan copies it into the engine state, loads the definitions and joins an
 * engine, an archive scanner and the file workers around that state. ConsoleObserver is the
 * engine's way back to the console: it draws progress on the error stream, passes on stop requests
 * and keeps the final statistics for the summary. Finds go to the output stream as they happen.
 * The progress line and the messages share one terminal row, so the scan's callbacks erase the
 * line before they write.
 */
#include "tarnexscan.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "platform/exe_query.h"
#include "platform/files.h"
#include "platform/file_read.h"
#include "platform/local_clock.h"
#include "platform/terminal.h"
#include "platform/threads.h"
#include "console_break.h"
#include "file_workers.h"
#include "scan/archive/archive_scan.h"
#include "scan/engine_state.h"
#include "scan/load_database.h"
#include "scan/problem_log.h"
#include "scan/product_version.h"
#include "scan/scan_engine.h"
#include "scan/scan_texts.h"
#include "scan/session_log.h"
#include "store/qdb.h"

namespace tarnex {
namespace {

constexpr char kUsage[] =
    "usage: tarnexscan [options] PATH...\n"
    "  --db FILE        trojan definitions (default: tarnex.cdb beside the program)\n"
    "  --password P     password of the definitions file\n"
    "  --stealth        also examine files of other extensions that are programs by content\n"
    "  --archives       also look inside ZIP, ARJ (and on Windows cabinet, RAR, ACE) archives\n"
    "                   met in folders; files named directly are always looked inside\n"
    "  --ignore TEXT    skip files whose lower-case path, folder, name or extension contains\n"
    "                   TEXT or is contained in it (repeatable)\n"
    "  --log FILE       append the session log to FILE\n"
    "  --problems FILE  write the problem log to FILE when something could not be scanned\n"
    "  --jobs N         read and fingerprint files on N threads (default: one per core);\n"
    "                   the output is the same for every N\n"
    "  -q               only the finds: no progress line, no summary\n"
    "  --help, --version  this text; the program's name and version\n"
    "A definitions FILE without extension is FILE.QDB.\n"
    "Ctrl-C stops the scan; the summary covers what was scanned.\n"
    "An archive the scanner cannot open (its library is missing) is named on standard error\n"
    "and counted in the summary: the scan did not look inside it.\n"
    "Exit status: 0 nothing found, 1 something found, 2 errors only, archives not examined,\n"
    "a stopped scan (nothing found: not known to be clean) or output that could not be written.\n";

// Bounds --jobs only. The default taken from the core count is capped by a separate 64 in
// RunTarnexScan, so a new limit has to be set in both places.
constexpr int kMaxJobs = 64;

// A field keeps its default when its option is absent. An empty log means no session log, and jobs
// can be 0 only by default, since ParseArgs refuses a 0 typed by the user.
struct Settings {
  std::string db;
  std::string password = kDefaultDbPassword;
  bool stealth = false;
  bool archives = false;
  std::vector<std::string> ignore;
  std::string log;
  std::string problems;
  bool quiet = false;
  int jobs = 0;  // 0: one per core
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
};

// Parses the arguments; returns false with a message in `why` on bad usage.
bool ParseArgs(const std::vector<std::string>& args, Settings& s, std::string& why) {
  // After "--" even words with a dash are paths: "-- -q" scans a file named -q.
  bool only_paths = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so "--db --stealth" names a file "--stealth"
    // and leaves stealth off. Moving i here keeps the loop from reading the value again as an
    // option.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        why = "option " + a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    // An empty argument and a lone "-" count as paths, not as options.
    if (only_paths || a.empty() || a[0] != '-' || a == "-") {
      s.paths.push_back(a);
    } else if (a == "--") {
      only_paths = true;
    } else if (a == "--db") {
      if (!value(s.db)) return false;
    } else if (a == "--password") {
      if (!value(s.password)) return false;
    } else if (a == "--stealth") {
      s.stealth = true;
    } else if (a == "--archives") {
      s.archives = true;
    } else if (a == "--ignore") {
      // Each --ignore adds an entry, while for the other options with a value the last one given
      // wins.
      std::string entry;
      if (!value(entry)) return false;
      s.ignore.push_back(entry);
    } else if (a == "--log") {
      if (!value(s.log)) return false;
    } else if (a == "--problems") {
      if (!value(s.problems)) return false;
    } else if (a == "--jobs") {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      const long jobs = std::strtol(n.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "4x" leaves end on the x and is
      // refused. An empty text would pass that test and needs its own. A number too large for long
      // comes back as the largest long and fails the upper bound.
      if (n.empty() || *end != 0 || jobs < 1 || jobs > kMaxJobs) {
        why = "--jobs needs a number from 1 to " + std::to_string(kMaxJobs);
        return false;
      }
      s.jobs = static_cast<int>(jobs);
    } else if (a == "-q" || a == "--quiet") {
      s.quiet = true;
    } else if (a == "--help") {
      s.help = true;
    } else if (a == "--version") {
      s.version = true;
    } else {
      why = "unknown option " + a;
      return false;
    }
  }
  // Checked after the loop, so --help and --version need no path, yet a bad option beside them is
  // still an error.
  if (s.paths.empty() && !s.help && !s.version) {
    why = "no path to scan";
    return false;
  }
  return true;
}

// What the console shows of a scan: finds, problems, and a progress line on a terminal.
class ConsoleObserver : public TScanObserver {
 public:
  // Only a reference to stop_asked is kept: the function must outlive the observer.
  ConsoleObserver(std::ostream& err, bool progress, const std::function<bool()>& stop_asked)
      : err_(err), progress_(progress), stop_asked_(stop_asked) {}

  // The engine takes the observer in its constructor, so the observer learns of the engine
  // afterwards. Until then LetMessagesRun does nothing.
  void SetEngine(TScanEngine* engine) { engine_ = engine; }

  void ProblemBlock(const std::vector<std::string>& lines) override {
    ClearProgress();
    // subject(s), "PROBLEM: ...", "SOLUTION: ...", "": one line on the console.
    std::string subject, problem;
    // The lines "a.exe", "PROBLEM: cannot open", "SOLUTION: retry", "" become "tarnexscan: a.exe:
    // cannot open". Several subjects are joined by spaces.
    for (const std::string& l : lines) {
      if (l.rfind("PROBLEM: ", 0) == 0) {
        problem = l.substr(9);
      } else if (l.rfind("SOLUTION: ", 0) != 0 && !l.empty()) {
        subject += (subject.empty() ? "" : " ") + l;
      }
    }
    err_ << "tarnexscan: " << subject << ": " << problem << "\n";
  }
  void Counted(int32_t filestotal) override {
    total_ = filestotal;
    done_ = 0;
  }
  // Items and walked files both count, as the scan's own count does.
  void ItemStarted(const TScanProgress& progress, const std::string&) override {
    // Set, not added: the engine's own count replaces whatever FileWalked has added up since the
    // last item.
    done_ = progress.filesdone;
    ShowProgress(false);
  }
  void FileWalked() override {
    done_ += 1;
    ShowProgress(false);
  }
  void FolderEntered(const std::string& folder) override { folder_ = folder; }
  void StartTimer() override {
    timer_ = true;
    last_tick_ = platform::TickCountMs();
  }
  void StopTimer() override { timer_ = false; }
  void LetMessagesRun() override {
    // A stop request is polled, so it takes effect no sooner than the engine's next call here.
    if (engine_ != nullptr && stop_asked_ && stop_asked_()) engine_->RequestStop();
    // The elapsed-time timer of a console run: ticks happen where a window would pump messages.
    if (timer_ && engine_ != nullptr && platform::TickCountMs() - last_tick_ >= 1000) {
      // Restarts from the present time, so a gap of 3500 ms gives one tick, not three.
      last_tick_ = platform::TickCountMs();
      engine_->ElapsedTick();
    }
  }

  void ClearProgress() {
    // shown_ is 0 when no line stands on the terminal, so calling this without progress writes
    // nothing.
    if (shown_ > 0) {
      err_ << "\r" << std::string(shown_, ' ') << "\r" << std::flush;
      shown_ = 0;
    }
  }

  void ScanFinished(const TScanStatistics& statistics) override { finished = statistics; }

  TScanStatistics finished;  // the scan's end: statistics line, problems

 private:
  void ShowProgress(bool force) {
    if (!progress_) return;
    const uint32_t now = platform::TickCountMs();
    // At most ten drawings a second. Unsigned subtraction survives the counter's wrap: from
    // 4294967290 to 100 is 106 ms.
    if (!force && now - last_draw_ < 100) return;
    last_draw_ = now;
    std::string line = std::to_string(done_) + "/" + std::to_string(total_) + " files  " + folder_;
    // 76 characters and three dots make 79, which keeps the line on one row of an 80-column
    // terminal; "\r" could not return to the start of a wrapped line.
    if (line.size() > 79) line = line.substr(0, 76) + "...";
    // Blanks cover the rest of a longer earlier line: after 60 characters, a line of 45 gets 15
    // blanks, and shown_ stays 60 for ClearProgress.
    const size_t pad = shown_ > line.size() ? shown_ - line.size() : 0;
    err_ << "\r" << line << std::string(pad, ' ') << std::flush;
    shown_ = line.size() + pad;
  }

  std::ostream& err_;
  bool progress_;
  const std::function<bool()>& stop_asked_;
  TScanEngine* engine_ = nullptr;
  int total_ = 0;
  int done_ = 0;
  std::string folder_;
  bool timer_ = false;
  uint32_t last_tick_ = 0;
  uint32_t last_draw_ = 0;
  size_t shown_ = 0;
};

}  // namespace

int RunTarnexScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The std::function made from Requested is a temporary that lives until this call returns, long
  // enough for the observer's reference to it.
  return RunTarnexScan(args, out, err, ConsoleBreak::Requested);
}

int RunTarnexScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::function<bool()>& stop_asked) {
  Settings settings;
  std::string why;
  if (!ParseArgs(args, settings, why)) {
    err << "tarnexscan: " << why << "\n" << kUsage;
    return 2;
  }
  if (settings.help) {
    out << kUsage << std::flush;
    return 0;
  }
  if (settings.version) {
    out << "tarnexscan " << kProductVersion << " (build " << kProductBuild << ")\n" << std::flush;
    return 0;
  }

  auto state = std::make_unique<TEngineState>();
  state->localpath = platform::ProgramDirectory();
  state->platform = platform::SystemPlatformId();
  state->dbfilename = settings.db;
  // The store's own name rule ("defs" is "defs.QDB"), applied before the file is tested.
  state->dbfilename = QDBResolveFileName(state->DatabasePath(), false);
  state->dbpassword = settings.password;
  state->options.scanstealth = settings.stealth;
  state->options.scanzips = settings.archives;
  state->options.ignore = settings.ignore;
  state->options.silent = true;
  state->options.logoptions.log = !settings.log.empty();
  state->options.logoptions.filename = settings.log;
  FillExtList(*state);

  // Each return from here on writes the matching end line, and a new early return must do so too.
  WriteLog(*state, "*** Begin Session ***");
  {
    // The store would create a missing file empty; a mistyped --db must not leave one behind,
    // and a device or folder is no definitions file.
    platform::ErrorCode code = 0;
    if (!platform::SharedReadFile::Open(state->DatabasePath(), &code).is_open() ||
        !platform::FileExists(state->DatabasePath())) {
      err << "tarnexscan: cannot open the trojan definitions " << state->DatabasePath()
          << " (error " << code << ")\n";
      WriteLog(*state, "*** End Session ***");
      return 2;
    }
  }
  TDefsObserver quiet_defs;
  if (!LoadDatabase(*state, &quiet_defs, &why)) {
    err << "tarnexscan: cannot load the trojan definitions " << state->DatabasePath() << ": " << why
        << "\n";
    WriteLog(*state, "*** End Session ***");
    return 2;
  }

  // With standard error sent to a file or pipe, no "\r" redrawing ends up in it.
  const bool progress = !settings.quiet && platform::StderrIsTerminal();
  ConsoleObserver observer(err, progress, stop_asked);
  ProblemList problems;
  TScanEngine engine(*state, observer, problems);
  observer.SetEngine(&engine);
  TArchiveScan archives(*state, observer);
  archives.Install(engine);
  // An archive the scan could not look inside is said where it happens and counted.
  int not_examined = 0;
  archives.NotExamined = [&](const std::string& path, const std::string& reason) {
    ++not_examined;
    observer.ClearProgress();
    err << "tarnexscan: " << path << ": archive not examined: " << reason << "\n" << std::flush;
  };
  engine.problemlogpath = settings.problems;
  // The total appears only in the progress line, so without one the files need no counting.
  engine.countfiles = progress;
  engine.keepscannedfiles = false;
  std::set<std::string> found_names;
  std::string last_find;
  int finds = 0;
  // finds counts every call, found_names distinct trojans. One trojan matched twice in a row in
  // a.exe and once in b.exe gives 3 finds, 2 printed lines and 1 name.
  engine.OnFind = [&](const std::string& path, int t) {
    const std::string& name = state->trojans.trojan[t].name;
    found_names.insert(name);
    ++finds;
    const std::string line = path + ": " + name + " FOUND";
    if (line == last_find) return;  // a second fingerprint of the same trojan in the same file
    last_find = line;
    observer.ClearProgress();
    out << line << "\n" << std::flush;
  };
  int jobs = settings.jobs;
  if (jobs == 0) jobs = static_cast<int>(std::min(platform::CoreCount(), 64u));
  // Every job count goes through the workers, one job too: files are fingerprinted in batches,
  // on this thread alone when no other is to be had.
  std::unique_ptr<FileWorkers> workers;
  try {
    workers = std::make_unique<FileWorkers>(
        jobs, [&engine](const std::string& path, FingerprintResult result,
                        platform::ErrorCode error, const char* fingerprint) {
          // The workers report on the scan's thread, so OnFind and its counters need no lock.
          engine.FileExamined(path, result, error, fingerprint);
        });
    engine.file_queue = workers.get();
  } catch (const std::exception&) {
    // No memory for the queue: the engine examines each file itself, as the window's scans do.
  }
  const bool found = engine.ScanCommandLine(settings.paths, false);
  engine.file_queue = nullptr;
  // Joins the worker threads before the summary is written.
  workers.reset();
  observer.ClearProgress();
  const bool stopped = state->stopflag;
  if (stopped) err << "tarnexscan: scan stopped\n";

  if (!settings.quiet) {
    out << "\n" << state->databaseinfo << "\n";
    out << observer.finished.status << "\n";
    // What an unfinished scan did get to (its status says only what it left).
    if (!observer.finished.complete())
      out << ItemScanStatusText(observer.finished.filesdone, observer.finished.elapsedsecs) << "\n";
    out << "Trojans found: " << found_names.size() << " (" << finds << " find(s))\n";
    out << "Problems: " << observer.finished.problems << "\n";
    out << "Archives not examined: " << not_examined << "\n";
  }
  WriteLog(*state, "*** End Session ***");
  // A find outranks everything else: a stopped scan, or one with problems, still returns 1 if it
  // found something.
  if (found) return 1;
  // Nothing found is "clean" only when everything named was examined.
  return observer.finished.problems > 0 || not_examined > 0 || !observer.finished.complete() ? 2 : 0;
}

}  // namespace tarnex
