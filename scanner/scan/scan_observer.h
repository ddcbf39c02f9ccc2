// What a scan tells and asks its front end while it runs.
//
// Facts (the scan engine reports nothing else about its progress). Every scan reports
// ScanStarted and ScanFinished once, also when it was stopped or failed part-way; in between, in
// this order as far as the scan gets:
//   ScanStarted(kind)         a scan begins (before its window opens)
//   ScanShown()               its window is open and the scan under way
//   MemoryScanStarted()       the drive scan examines the running programs first
//   CountingStarted(drives)   the drive scan counts the files of `drives` drives
//   DriveCounted(letter)      one drive counted (counting progress)
//   Counted(filestotal)       the counting pass is over: the files the scan expects
//   FolderEntered(folder)     a walk enters a folder
//   FileWalked()              a walked file went through the scan's test chain
//   ItemStarted(progress, item)   a dropped or command-line item is about to be examined
//   FileExamined(path)        a file is handed to the fingerprint check
//   FoundListAdd(name)        a trojan found (from TDefsObserver)
//   ProblemBlock(lines)       the lines of a problem block just added to the scan's problem list
//   ElapsedTick(progress)     the elapsed-time timer ticked: files done, expected, seconds, rates
//   ScanCompleted(progress, foundnames, complete)   the examining is over (before the problem
//                             question); complete is false when a stop or a failure left part of
//                             it undone
//   ScanFinished(statistics)  the end, with the scan's statistics
// Facts of the parts that run inside a scan or after it:
//   MemoryListed(programs)    the memory scan has the list of running programs
//   ProgramExamined()         one running program examined
//   ArchiveChecked()          a file is checked for being an archive the scan unpacks
//   ArchiveEntered()          its unpacking begins
//   ArchiveMember(archive, member)   a member of the archive is unpacked
//   ArchiveProgress(percent)  the part of the archive unpacked so far
//   ArchiveCancelled()        a stop request cancelled the unpacking
//   ArchiveLeft()             the archive is done with (after ArchiveChecked only when unpacked
//                             or its reader could not be made)
//   CleanStarted(name, entries)   the cleaning of one found trojan begins
//   CleanEntryDone()          one entry of its clean list record carried out
//   CleanCompleted()          that trojan's record is done
// TScanWindowMapper (scan_texts.h) turns them into the scan window's captions, texts, gauges and
// buttons; the console scanner reads them its own way.
//
// Window life: OpenScanWindow (a fresh window: found list and problem list empty), ShowWindows
// (command-line scan, not silent), SetMainWindowEnabled, CloseMainWindow (command-line scan end).
// SetStatus (from TDefsObserver): the main window's status line, the final statistics text
// included.
// Asked: Confirm (Yes = true), OpenProblemLog (the user wants to read the problem log: the GUI
// runs "notepad " + path), CleanAll (option autoclean).
// Timer: StartTimer/StopTimer bracket the examining pass; the owner calls
// TScanEngine::ElapsedTick every 1000 ms in between (on the scan's thread).
// LetMessagesRun (from TDefsObserver) is called every 10 files examined, every 100 counted and
// between steps: the place where a GUI pumps its queue and a stop request can arrive.
//
// The scan window's own lines (TScanDisplay) are set only by the mapper, from the facts above.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/engine_state.h"

namespace tarnex {

enum class TScanKind { kDrive, kDropped, kCommandLine };

struct TScanStatistics {
  TScanKind kind = TScanKind::kDrive;
  int32_t filesdone = 0;   // files examined (items, walked files)
  int32_t filestotal = 0;  // what the counting pass expected
  int32_t elapsedsecs = 0;
  int foundnames = 0;    // trojans the found list received
  int problems = 0;      // problem blocks
  bool stopped = false;  // ended by a stop request
  bool failed = false;   // a step of the scan itself failed (logged)
  int32_t items = 0;      // what the scan was asked to examine: drives, dropped items, arguments
  int32_t itemsleft = 0;  // of those, the ones a stop or a failure kept from being examined whole
  std::string status;     // the final status text
  // Only a scan that examined everything it was asked to may be called clean.
  bool complete() const { return itemsleft == 0 && !failed; }
};

// Where a scan stands: files done and expected, seconds of the examining pass, and the sum of
// the per-second rates the time-left estimate averages.
struct TScanProgress {
  int32_t filesdone = 0;
  int32_t filestotal = 0;
  int32_t elapsedsecs = 0;
  int32_t ratesum = 0;
};

// The scan window's lines, as the window shows them (controls in brackets).
class TScanDisplay {
 public:
  virtual ~TScanDisplay() = default;
  virtual void SetFileInfo(const std::string& /*text*/) {}  // [scanfileinfo]
  virtual void SetGaugeMax(int /*max*/) {}                  // [progress]
  virtual void SetGaugePos(int /*pos*/) {}
  virtual void StepGauge(int /*by*/) {}
  virtual void SetFilesScanned(const std::string& /*text*/) {}  // [filesscanned]
  virtual void SetElapsedTime(const std::string& /*text*/) {}   // [elapsedtime]
  virtual void SetTimeLeft(const std::string& /*text*/) {}      // [timeleft], "" empties it
  virtual void SetArchiveLine(const std::string& /*text*/) {}   // [arcfile]
  virtual void SetArchiveGauge(int /*percent*/) {}              // [dprogress]
  virtual void ShowArchiveGauge(bool /*shown*/) {}
  virtual void SetStopCaption(const std::string& /*caption*/) {}  // [CancelBtn]
  virtual void SetAnimation(bool /*playing*/) {}                  // [Animate]
  virtual void EnableFoundButtons() {}                            // "&Clean All" and "&Details"
  // The program is minimised: the folder line is not updated.
  virtual bool IsMinimized() { return false; }
};

class TScanObserver : public TDefsObserver, public TScanDisplay {
 public:
  virtual void ScanStarted(TScanKind /*kind*/) {}
  virtual void ScanShown() {}
  virtual void MemoryScanStarted() {}
  virtual void CountingStarted(int /*drives*/) {}
  virtual void DriveCounted(char /*letter*/) {}
  virtual void Counted(int32_t /*filestotal*/) {}
  virtual void FolderEntered(const std::string& /*folder*/) {}
  virtual void FileWalked() {}
  virtual void ItemStarted(const TScanProgress& /*progress*/, const std::string& /*item*/) {}
  virtual void FileExamined(const std::string& /*path*/) {}
  virtual void ProblemBlock(const std::vector<std::string>& /*lines*/) {}
  virtual void ElapsedTick(const TScanProgress& /*progress*/) {}
  virtual void ScanCompleted(const TScanProgress& /*progress*/, int /*foundnames*/,
                             bool /*complete*/) {}
  virtual void ScanFinished(const TScanStatistics& /*statistics*/) {}

  virtual void MemoryListed(int /*programs*/) {}
  virtual void ProgramExamined() {}
  virtual void ArchiveChecked() {}
  virtual void ArchiveEntered() {}
  virtual void ArchiveMember(const std::string& /*archive*/, const std::string& /*member*/) {}
  virtual void ArchiveProgress(int /*percent*/) {}
  virtual void ArchiveCancelled() {}
  virtual void ArchiveLeft() {}
  virtual void CleanStarted(const std::string& /*name*/, int /*entries*/) {}
  virtual void CleanEntryDone() {}
  virtual void CleanCompleted() {}

  virtual void OpenScanWindow() {}
  virtual void ShowWindows() {}
  virtual void SetMainWindowEnabled(bool /*enabled*/) {}
  virtual void CloseMainWindow() {}

  virtual bool Confirm(const std::string& /*question*/) { return false; }
  virtual void OpenProblemLog(const std::string& /*path*/) {}
  virtual void CleanAll() {}

  virtual void StartTimer() {}
  virtual void StopTimer() {}
};

}  // namespace tarnex
