// The texts a scan shows, each in its exact format.
//
//   ShortenPath(s, limit)          "C:\...\rest": drive part (at most 5 characters up to the first
//                                  separator), then leading folders dropped while the text is
//                                  longer than limit and still has a separator
//   FileLineText(path)             the file line: unchanged up to 50 characters, else
//                                  ShortenPath(path, 46)
//   TwoDigits(n)                   7 -> "07"
//   TickElapsedText(secs)          "%2d minute(s) and %s second(s)"        (timer tick)
//   TimeLeftText(remaining, rate)  "%2d minute(s) and %s second(s) @ %2.1f files/s"
//   ItemElapsedText(secs)          "%2d minutes and %2d seconds"            (item scans)
//   DriveScanStatusText(done, secs, ratesum)   final status of a drive scan
//   ItemScanStatusText(done, secs)             final status of a dropped-file or command-line scan
//   IncompleteScanText(statistics)  what a scan left undone, its final status and log line:
//                                  "Scan interrupted: 2 of 3 drives not examined", "Scan ended by
//                                  an error: 1 of 1 item not examined" (short enough for the
//                                  status line; the files examined show in the scan window)
//   ArchiveLineText(archive, member)   the archive line: archive file name, " -> ", the member
//                                  name cut to its last 27 characters with "..." in front when
//                                  longer
//
// Paths use the system's separator.
//
// TScanWindowMapper turns the facts a scan reports (scan_observer.h) into the scan window's
// lines, captions, gauges and buttons, through a TScanDisplay; TMappedObserver<Base> is an observer
// (Base: TScanObserver or one derived from it) whose facts set its own display that way: the scan
// window, and tests reading what it shows (TMappedScanObserver).
#pragma once

#include <cstdint>
#include <string>

#include "scan/scan_observer.h"

namespace tarnex {

std::string ShortenPath(const std::string& s, int limit);
std::string FileLineText(const std::string& path);
std::string TwoDigits(int32_t n);
std::string TickElapsedText(int32_t elapsedsecs);
std::string TimeLeftText(int32_t remaining, double rate);
std::string ItemElapsedText(int32_t elapsedsecs);
std::string DriveScanStatusText(int32_t filesdone, int32_t elapsedsecs, int32_t ratesum);
std::string ItemScanStatusText(int32_t filesdone, int32_t elapsedsecs);
std::string IncompleteScanText(const TScanStatistics& statistics);
std::string ArchiveLineText(const std::string& archive_path, const std::string& member);

class TScanWindowMapper {
 public:
  explicit TScanWindowMapper(TScanDisplay& display) : display_(display) {}
  void ScanStarted(TScanKind kind) { kind_ = kind; }
  void ScanShown();
  void MemoryScanStarted();
  void CountingStarted(int drives);
  void DriveCounted();
  void Counted(int32_t filestotal);
  void FolderEntered(const std::string& folder);
  void FileWalked();
  void ItemStarted(const TScanProgress& progress, const std::string& item);
  void ElapsedTick(const TScanProgress& progress);
  void ScanCompleted(const TScanProgress& progress, int foundnames, bool complete);
  void MemoryListed(int programs);
  void ProgramExamined();
  void ArchiveChecked();
  void ArchiveEntered();
  void ArchiveMember(const std::string& archive, const std::string& member);
  void ArchiveProgress(int percent);
  void ArchiveCancelled() { ArchiveLeft(); }
  void ArchiveLeft();
  void CleanStarted(const std::string& name, int entries);
  void CleanEntryDone();
  void CleanCompleted();

 private:
  TScanDisplay& display_;
  TScanKind kind_ = TScanKind::kDrive;
};

template <typename Base>
class TMappedObserver : public Base {
 public:
  TMappedObserver() : mapper_(*this) {}
  TMappedObserver(const TMappedObserver&) = delete;
  TMappedObserver& operator=(const TMappedObserver&) = delete;

  void ScanStarted(TScanKind kind) override { mapper_.ScanStarted(kind); }
  void ScanShown() override { mapper_.ScanShown(); }
  void MemoryScanStarted() override { mapper_.MemoryScanStarted(); }
  void CountingStarted(int drives) override { mapper_.CountingStarted(drives); }
  void DriveCounted(char) override { mapper_.DriveCounted(); }
  void Counted(int32_t filestotal) override { mapper_.Counted(filestotal); }
  void FolderEntered(const std::string& folder) override { mapper_.FolderEntered(folder); }
  void FileWalked() override { mapper_.FileWalked(); }
  void ItemStarted(const TScanProgress& progress, const std::string& item) override {
    mapper_.ItemStarted(progress, item);
  }
  void ElapsedTick(const TScanProgress& progress) override { mapper_.ElapsedTick(progress); }
  void ScanCompleted(const TScanProgress& progress, int foundnames, bool complete) override {
    mapper_.ScanCompleted(progress, foundnames, complete);
  }
  void MemoryListed(int programs) override { mapper_.MemoryListed(programs); }
  void ProgramExamined() override { mapper_.ProgramExamined(); }
  void ArchiveChecked() override { mapper_.ArchiveChecked(); }
  void ArchiveEntered() override { mapper_.ArchiveEntered(); }
  void ArchiveMember(const std::string& archive, const std::string& member) override {
    mapper_.ArchiveMember(archive, member);
  }
  void ArchiveProgress(int percent) override { mapper_.ArchiveProgress(percent); }
  void ArchiveCancelled() override { mapper_.ArchiveCancelled(); }
  void ArchiveLeft() override { mapper_.ArchiveLeft(); }
  void CleanStarted(const std::string& name, int entries) override {
    mapper_.CleanStarted(name, entries);
  }
  void CleanEntryDone() override { mapper_.CleanEntryDone(); }
  void CleanCompleted() override { mapper_.CleanCompleted(); }

 private:
  TScanWindowMapper mapper_;
};
using TMappedScanObserver = TMappedObserver<TScanObserver>;

}  // namespace tarnex
