// What a scan shows and asks while it runs. The scan window of the GUI implements it; the console
// scanner implements the parts it prints; every method does nothing by default.
//
// Shown (scan window controls in brackets):
//   SetFileInfo         current folder, item or step text                  [scanfileinfo]
//   SetGaugeMax/Pos, StepGauge  the progress gauge                          [progress]
//   SetFilesScanned     files examined, "%d"                               [filesscanned]
//   SetElapsedTime      elapsed time text                                  [elapsedtime]
//   SetTimeLeft         estimated time left, "" to empty it                [timeleft]
//   SetArchiveLine      the archive being examined                         [arcfile]
//   SetArchiveGauge/ShowArchiveGauge  the archive's progress, percent     [dprogress]
//   FoundListAdd        a trojan name joins the found list (from TDefsObserver)
//   ProblemBlock        the lines of a problem block just added to the scan's problem list
//   SetStatus           status line of the main window (from TDefsObserver), the final
//                       statistics text included
//   SetStopCaption      "&Close" when the scan is over                     [CancelBtn]
//   SetAnimation        animation playing or stopped                       [Animate]
//   EnableFoundButtons  "&Clean All" and "&Details" when something was found
// Window life: OpenScanWindow (a fresh window: found list and problem list empty), ShowWindows
// (command-line scan, not silent), SetMainWindowEnabled, CloseMainWindow (command-line scan end).
// Asked: IsMinimized (folder line not updated), Confirm (Yes = true), OpenProblemLog (the user
// wants to read the problem log: the GUI runs "notepad " + path), CleanAll (option autoclean).
// Timer: StartTimer/StopTimer bracket the examining pass; the owner calls
// TScanEngine::ElapsedTick every 1000 ms in between (on the scan's thread).
// LetMessagesRun (from TDefsObserver) is called every 10 files examined, every 100 counted and
// between steps: the place where a GUI pumps its queue and a stop request can arrive.
//
// Facts, for front ends that show a scan their own way (the console scanner; the scan window
// maps them to its captions, buttons and gauges): ScanStarted, Counted (the counting pass is
// over), FolderEntered, FileExamined (handed to the fingerprint check), FoundListAdd (a trojan
// found, from TDefsObserver), ProblemBlock, ScanFinished with the scan's statistics. Every scan
// reports ScanStarted and ScanFinished once, also when it was stopped or failed part-way.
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
  int foundnames = 0;      // trojans the found list received
  int problems = 0;        // problem blocks
  bool stopped = false;    // ended by a stop request
  bool failed = false;     // a step of the scan itself failed (logged)
  std::string status;      // the final status text
};

class TScanObserver : public TDefsObserver {
 public:
  virtual void ScanStarted(TScanKind /*kind*/) {}
  virtual void Counted(int32_t /*filestotal*/) {}
  virtual void FolderEntered(const std::string& /*folder*/) {}
  virtual void FileExamined(const std::string& /*path*/) {}
  virtual void ScanFinished(const TScanStatistics& /*statistics*/) {}

  virtual void OpenScanWindow() {}
  virtual void ShowWindows() {}
  virtual void SetMainWindowEnabled(bool /*enabled*/) {}
  virtual void CloseMainWindow() {}

  virtual void SetFileInfo(const std::string& /*text*/) {}
  virtual void SetGaugeMax(int /*max*/) {}
  virtual void SetGaugePos(int /*pos*/) {}
  virtual void StepGauge(int /*by*/) {}
  virtual void SetFilesScanned(const std::string& /*text*/) {}
  virtual void SetElapsedTime(const std::string& /*text*/) {}
  virtual void SetTimeLeft(const std::string& /*text*/) {}
  virtual void SetArchiveLine(const std::string& /*text*/) {}
  virtual void SetArchiveGauge(int /*percent*/) {}
  virtual void ShowArchiveGauge(bool /*shown*/) {}
  virtual void ProblemBlock(const std::vector<std::string>& /*lines*/) {}
  virtual void SetStopCaption(const std::string& /*caption*/) {}
  virtual void SetAnimation(bool /*playing*/) {}
  virtual void EnableFoundButtons() {}

  virtual bool IsMinimized() { return false; }
  virtual bool Confirm(const std::string& /*question*/) { return false; }
  virtual void OpenProblemLog(const std::string& /*path*/) {}
  virtual void CleanAll() {}

  virtual void StartTimer() {}
  virtual void StopTimer() {}
};

}  // namespace tarnex
