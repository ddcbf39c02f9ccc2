#include "scan/scan_texts.h"

#include <cstdio>

#include "platform/dir_walk.h"

namespace tarnex {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, format, args...);
  if (n < 0) return std::string();
  return std::string(
      text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

}  // namespace

std::string ShortenPath(const std::string& s, int limit) {
  const char sep = platform::kPathSeparator;
  const size_t first = s.find(sep);
  std::string drive = first == std::string::npos ? std::string() : s.substr(0, first + 1);
  if (drive.size() > 5) drive.resize(5);
  std::string rest = s;
  for (size_t at; (at = rest.find(sep)) != std::string::npos &&
                  static_cast<long>(rest.size()) > static_cast<long>(limit);) {
    rest.erase(0, at + 1);
  }
  return drive + "..." + sep + rest;
}

std::string FileLineText(const std::string& path) {
  return path.size() < 51 ? path : ShortenPath(path, 46);
}

std::string TwoDigits(int32_t n) {
  return Format("%02d", static_cast<int>(n));
}

std::string TickElapsedText(int32_t elapsedsecs) {
  return Format("%2d minute(s) and %s second(s)", static_cast<int>(elapsedsecs / 60),
                TwoDigits(elapsedsecs % 60).c_str());
}

// "files/s" as in the final status: "files/sec" left no room in the window's line for the rates a
// fast disk gives (six digits).
std::string TimeLeftText(int32_t remaining, double rate) {
  return Format("%2d minute(s) and %s second(s) @ %2.1f files/s",
                static_cast<int>(remaining / 60), TwoDigits(remaining % 60).c_str(), rate);
}

std::string ItemElapsedText(int32_t elapsedsecs) {
  return Format("%2d minutes and %2d seconds", static_cast<int>(elapsedsecs / 60),
                static_cast<int>(elapsedsecs % 60));
}

std::string DriveScanStatusText(int32_t filesdone, int32_t elapsedsecs, int32_t ratesum) {
  const int minutes = static_cast<int>(elapsedsecs / 60);
  const int seconds = static_cast<int>(elapsedsecs % 60);
  if (elapsedsecs < 2) {
    return Format("%d files scanned in %dm:%ds @ %d files/s", static_cast<int>(filesdone), minutes,
                  seconds, static_cast<int>(filesdone));
  }
  return Format("%d files scanned in %dm:%ds @ %2.1f files/s", static_cast<int>(filesdone), minutes,
                seconds, static_cast<double>(ratesum) / elapsedsecs);
}

std::string ItemScanStatusText(int32_t filesdone, int32_t elapsedsecs) {
  const int32_t speed = elapsedsecs <= 0 ? filesdone : filesdone / elapsedsecs;
  return Format("%d files scanned in %dm:%ds @ %d files/s", static_cast<int>(filesdone),
                static_cast<int>(elapsedsecs / 60), static_cast<int>(elapsedsecs % 60),
                static_cast<int>(speed));
}

std::string IncompleteScanText(const TScanStatistics& statistics) {
  std::string text = statistics.failed ? "Scan ended by an error" : "Scan interrupted";
  if (statistics.itemsleft <= 0) return text;
  const char* what = statistics.kind == TScanKind::kDrive
                         ? (statistics.items == 1 ? "drive" : "drives")
                         : (statistics.items == 1 ? "item" : "items");
  return text + Format(": %d of %d %s not examined", static_cast<int>(statistics.itemsleft),
                       static_cast<int>(statistics.items), what);
}

std::string ArchiveLineText(const std::string& archive_path, const std::string& member) {
  // Archive names come from the walk, member names from the archive: either separator.
  const size_t at = archive_path.find_last_of("/\\");
  const std::string archive = at == std::string::npos ? archive_path : archive_path.substr(at + 1);
  const std::string shown = member.size() > 27 ? "..." + member.substr(member.size() - 27) : member;
  return archive + " -> " + shown;
}

// --- TScanWindowMapper

void TScanWindowMapper::ScanShown() {
  display_.SetGaugePos(0);
  display_.SetAnimation(true);
}

void TScanWindowMapper::MemoryScanStarted() {
  display_.SetFileInfo("Scanning active memory... one moment");
}

// The gauge counts drives while their files are counted.
void TScanWindowMapper::CountingStarted(int drives) {
  display_.SetFileInfo("Gathering system information... one moment");
  display_.SetGaugeMax(drives);
  display_.SetGaugePos(0);
}

void TScanWindowMapper::DriveCounted() {
  display_.StepGauge(1);
}

// From here the gauge counts files.
void TScanWindowMapper::Counted(int32_t filestotal) {
  display_.SetGaugeMax(filestotal);
  display_.SetGaugePos(0);
}

void TScanWindowMapper::FolderEntered(const std::string& folder) {
  if (!display_.IsMinimized()) display_.SetFileInfo(FileLineText(folder));
}

void TScanWindowMapper::FileWalked() {
  display_.StepGauge(1);
}

void TScanWindowMapper::ItemStarted(const TScanProgress& progress, const std::string& item) {
  display_.StepGauge(1);
  display_.SetFileInfo(FileLineText(item));
  display_.SetFilesScanned(std::to_string(progress.filesdone));
  display_.SetElapsedTime(ItemElapsedText(progress.elapsedsecs));
}

// The time left is the files still expected over the mean of the per-second rates; a whole
// number of minutes keeps the text shown before.
void TScanWindowMapper::ElapsedTick(const TScanProgress& progress) {
  if (progress.elapsedsecs <= 0) return;
  display_.SetFilesScanned(std::to_string(progress.filesdone));
  display_.SetElapsedTime(TickElapsedText(progress.elapsedsecs));
  const int32_t rate = progress.ratesum / progress.elapsedsecs;
  if (rate <= 0) return;
  const int32_t remaining = (progress.filestotal - progress.filesdone) / rate;
  if (remaining % 60 > 0) {
    display_.SetTimeLeft(
        TimeLeftText(remaining, static_cast<double>(progress.ratesum) / progress.elapsedsecs));
  }
}

// The dropped-item scan leaves its gauge where its items took it, and so does a scan that did
// not get to its end: a full gauge and "Scan completed." would tell the user it did.
void TScanWindowMapper::ScanCompleted(const TScanProgress& progress, int foundnames,
                                      bool complete) {
  display_.SetStopCaption("&Close");
  if (kind_ != TScanKind::kDropped && complete) display_.SetGaugePos(progress.filestotal);
  display_.SetAnimation(false);
  display_.SetTimeLeft("");
  display_.SetFileInfo(complete ? "Scan completed." : "Scan interrupted.");
  if (foundnames > 0) display_.EnableFoundButtons();
}

// The memory scan's gauge counts running programs.
void TScanWindowMapper::MemoryListed(int programs) {
  display_.SetGaugeMax(programs);
  display_.SetGaugePos(0);
}

void TScanWindowMapper::ProgramExamined() {
  display_.StepGauge(1);
}

// Every file checked for an archive starts the archive gauge over.
void TScanWindowMapper::ArchiveChecked() {
  display_.SetArchiveGauge(0);
}

void TScanWindowMapper::ArchiveEntered() {
  display_.ShowArchiveGauge(true);
}

void TScanWindowMapper::ArchiveMember(const std::string& archive, const std::string& member) {
  display_.SetArchiveLine(ArchiveLineText(archive, member));
}

void TScanWindowMapper::ArchiveProgress(int percent) {
  display_.SetArchiveGauge(percent);
}

// A cancelled unpacking and a finished archive both empty the archive line and hide its gauge.
void TScanWindowMapper::ArchiveLeft() {
  display_.SetArchiveLine("");
  display_.ShowArchiveGauge(false);
}

// The cleaning of a trojan: its name in the file line, the gauge counting its entries.
void TScanWindowMapper::CleanStarted(const std::string& name, int entries) {
  display_.SetFileInfo(name);
  display_.SetGaugeMax(entries);
  display_.SetGaugePos(0);
}

void TScanWindowMapper::CleanEntryDone() {
  display_.StepGauge(1);
}

void TScanWindowMapper::CleanCompleted() {
  display_.SetFileInfo("Clean completed");
}

}  // namespace tarnex
