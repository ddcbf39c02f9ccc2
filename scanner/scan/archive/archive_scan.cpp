#include "scan/archive/archive_scan.h"

#include <exception>

#include "platform/dir_walk.h"
#include "platform/files.h"
#include "platform/local_clock.h"
#include "platform/new_files.h"
#include "scan/fingerprint.h"

namespace tarnex {

const char* const kArchiveMasks[16] = {"*.reg", "*.exe", "*.com", "*.sys", "*.dl?", "*.ocx",
                                       "*.bin", "*.scr", "*.drv", "*.bat", "*.cpl", "*.ini",
                                       "*.vbs", "*.shs", "*.htm", "*.html"};

using namespace archive;

namespace {

std::unique_ptr<ArchiveReader> MakeRealReader(ArchiveKind kind, std::string* why) {
  switch (TArchiveScan::ExtractorOf(kind)) {
    case TArchiveScan::kZipExtractor:
      return MakeZipReader();
    case TArchiveScan::kArjExtractor:
      return MakeArjReader();
    case TArchiveScan::kRarExtractor:
      return MakeRarReader(why);
    case TArchiveScan::kAceExtractor:
      return MakeAceReader(why);
    case TArchiveScan::kCabExtractor:
      return MakeCabReader(why);
    default:
      return nullptr;
  }
}

// The temporary folder goes away on every path out of the scan.
class FolderGuard {
 public:
  explicit FolderGuard(std::string folder) : folder_(std::move(folder)) {}
  ~FolderGuard() {
    if (!folder_.empty()) platform::RemoveFolderFiles(folder_);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;

 private:
  std::string folder_;
};

// With scanstealth on, every extractor takes "*.*" for one call and gets the kept masks back
// however the call ends.
class MaskSwap {
 public:
  MaskSwap(std::vector<std::string>* masks, int count, bool active)
      : masks_(masks), count_(count), active_(active) {
    if (!active_) return;
    kept_ = masks_[TArchiveScan::kZipExtractor];
    for (int i = 0; i < count_; ++i) masks_[i] = {"*.*"};
  }
  ~MaskSwap() {
    if (!active_) return;
    for (int i = 0; i < count_; ++i) masks_[i] = kept_;
  }
  MaskSwap(const MaskSwap&) = delete;
  MaskSwap& operator=(const MaskSwap&) = delete;

 private:
  std::vector<std::string>* masks_;
  int count_;
  bool active_;
  std::vector<std::string> kept_;
};

}  // namespace

// The extractor events: the member and progress facts, the counters and the stop request.
// An archive may hold a hundred thousand tiny members, and every fact a window shows costs far
// more than examining such a member: past the first ten members, the archive line names every
// hundredth member and messages run after every hundredth; the gauge moves when its percent
// does. Every event a reader sends from inside a member or between entries (every 100 entries,
// written or skipped) still lets messages run, so a stop request is seen as soon as before.
class TArchiveScan::Events : public ExtractEvents {
 public:
  static constexpr int kFirstMembersTold = 10;
  static constexpr int kMembersPerFact = 100;

  Events(TArchiveScan& scan, ArchiveReader& reader, const std::string& path)
      : scan_(scan), reader_(reader), path_(path) {}

  void BeginMember(const std::string& member) override {
    if (Told(begun_++)) scan_.observer_.ArchiveMember(path_, member);
  }
  void Progress(int member_percent, int archive_percent) override {
    if (archive_percent != shown_percent_) {
      shown_percent_ = archive_percent;
      scan_.observer_.ArchiveProgress(archive_percent);
    }
    bool pump = true;
    if (member_percent == 100) {
      scan_.state_.filesdone += 1;
      pump = Told(ended_++);
    }
    if (pump) scan_.observer_.LetMessagesRun();
    if (scan_.state_.stopflag && !reader_.cancelled()) {
      reader_.Cancel();
      scan_.observer_.ArchiveCancelled();
    }
  }

 private:
  static bool Told(int member) {
    return member < kFirstMembersTold || member % kMembersPerFact == 0;
  }

  TArchiveScan& scan_;
  ArchiveReader& reader_;
  const std::string& path_;
  int begun_ = 0;
  int ended_ = 0;
  int shown_percent_ = -1;
};

TArchiveScan::TArchiveScan(TEngineState& state, TScanObserver& observer)
    : state_(state), observer_(observer), random_(platform::SeedValue()) {
  for (auto& m : masks) m.assign(std::begin(kArchiveMasks), std::end(kArchiveMasks));
  tempdir = platform::TempDirectory();
  // The fingerprint reads no more of a file than its head: members are written that far.
  limits.member_bytes = kFingerprintHead;
  limits.members = kMaxMembers;
  make_reader = MakeRealReader;
}

void TArchiveScan::Install(TScanEngine& engine) {
  engine.ArchiveScan = [this](TScanEngine& e, const std::string& path) { ScanArchive(e, path); };
}

int TArchiveScan::ExtractorOf(ArchiveKind kind) {
  switch (kind) {
    case kKindZip:
    case kKindZipSfx:
      return kZipExtractor;
    case kKindRar:
    case kKindRarSfx:
      return kRarExtractor;
    case kKindAce:
      return kAceExtractor;
    case kKindArj:
    case kKindArjSfx:
      return kArjExtractor;
    case kKindCab:
      return kCabExtractor;
    default:
      return -1;
  }
}

std::string TArchiveScan::MakeTempFolder() {
  std::uniform_int_distribution<int> number(1001, 1999);
  // Bounded: with every name taken (or a folder that refuses new entries) the scan gives up.
  for (int attempt = 0; attempt < 4000; ++attempt) {
    const std::string folder = tempdir + "tx$" + std::to_string(number(random_));
    if (platform::PathExists(folder)) continue;
    if (platform::CreateNewFolder(folder)) return folder;
  }
  return "";
}

// Compares one unpacked file with every fingerprint of every trojan, in database order; the
// last trojan matched is the archive's find.
void TArchiveScan::MatchFile(const std::string& file, Fingerprinter& fingerprinter, int* trojan) {
  std::string fp;
  // An empty file has no fingerprint: size 0 is never compared.
  if (!fingerprinter.FileFingerprint(file, fp, nullptr)) return;
  MatchFingerprint(fp, trojan);
}

void TArchiveScan::MatchFingerprint(const std::string& fp, int* trojan) {
  const ttrojans& db = state_.trojans;
  for (int t = 0; t < db.count; ++t) {
    const ttrojanrec& rec = db.trojan[t];
    for (int f = 0; f < rec.fingerprintcount; ++f) {
      if (rec.fingerprints[f] == fp) {
        *trojan = t;
        break;
      }
    }
  }
}

void TArchiveScan::ScanFolder(const std::string& folder, Fingerprinter& fingerprinter,
                              int* trojan) {
  uint32_t error = 0;
  platform::DirList list = platform::DirList::Open(folder, &error);
  if (!list.is_open()) return;
  platform::DirEntry e;
  while (list.Next(&e)) {
    if (e.kind != platform::EntryKind::kFile || e.name == "." || e.name == "..") continue;
    MatchFile(folder + platform::kPathSeparator + e.name, fingerprinter, trojan);
  }
}

void TArchiveScan::ScanArchive(TScanEngine& engine, const std::string& path) {
  try {
    std::unique_ptr<ByteSource> file = OpenFileSource(path);
    std::unique_ptr<ByteSource> source;
    if (file) source = std::make_unique<WindowedSource>(*file);
    const ArchiveKind kind = source ? DetectArchiveKind(*source) : kKindUnknown;
    observer_.ArchiveChecked();
    const int extractor = ExtractorOf(kind);
    if (extractor < 0) return;
    // The archive's finds and notices come after those of every file walked before it.
    engine.DrainFileQueue();

    {
      MaskSwap swap(masks, kExtractors, state_.options.scanstealth);
      std::string why;
      std::unique_ptr<ArchiveReader> reader = make_reader(kind, &why);
      if (!reader) {
        if (noticed_.insert(extractor).second && !why.empty()) WriteLog(state_, why);
        if (NotExamined) NotExamined(path, why);
      } else {
        observer_.ArchiveEntered();
        const std::string folder = MakeTempFolder();
        FolderGuard guard(folder);
        int n = 0;
        if (!folder.empty()) {
          std::string shortfall;
          int shortfalls = 0;
          try {
            ExtractTarget target(folder, limits);
            // Each member is examined as soon as it is unpacked. The fingerprint reads no more
            // than the head the member was cut to, so that head is fingerprinted where it lies
            // in memory, by the same rule as a file; a member written to a file (a limit above
            // one buffer) is examined and removed at once, so the folder holds one at a time.
            Fingerprinter fingerprinter;
            int trojan = -1;
            target.examine = [&](const char* head, size_t size) {
              // An empty member has no fingerprint: size 0 is never compared.
              if (size > 0) MatchFingerprint(FingerprintOfBytes(head, size), &trojan);
            };
            target.finished = [&](const std::string& written) {
              MatchFile(written, fingerprinter, &trojan);
              platform::RemoveFile(written);
            };
            Events events(*this, *reader, path);
            n = reader->Extract(*source, path, masks[extractor], target, events);
            state_.filestotal += n;
            // The cabinet is released before the folder scan.
            if (extractor == kCabExtractor) {
              source.reset();
              file.reset();
            }
            // What a library wrote by itself is still in the folder.
            ScanFolder(folder, fingerprinter, &trojan);
            shortfall = target.shortfall();
            shortfalls = target.shortfalls();
            if (trojan >= 0) engine.AddFind(trojan, path);
          } catch (const std::exception&) {
            // A failed step ends quietly; the folder still goes.
          }
          // A stop request is its own report; otherwise what was not examined is a problem.
          if (!shortfall.empty() && !state_.stopflag) {
            if (shortfalls > 1) shortfall += ", and " + std::to_string(shortfalls - 1) + " more";
            engine.AddProblem(path,
                              "Could not scan every member: archive not fully examined (" +
                                  shortfall + ").",
                              "Unpack the archive with its own program and scan what it holds, "
                              "or inspect it manually.");
          }
        }
        state_.filesdone += n;
      }
    }
    observer_.ArchiveLeft();
  } catch (const std::exception&) {
    // The caller goes on with the file as if it had not been an archive.
  }
}

}  // namespace tarnex
