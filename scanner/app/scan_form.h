// The scan window: progress, statistics and the found list of a scan, and the commands that
// follow it (stop or close, minimise, clean selected or all, details, trojan database). There is
// one scan window at a time: each scan opens a fresh window (closing the one before), and the
// window frees itself when it is closed. The object lives as long as the main window and is the
// engine's observer for scans and clean runs alike.
#pragma once
#include <windows.h>

#include <string>

#include "clean/clean_engine.h"
#include "scan/engine_state.h"
#include "scan/problem_log.h"
#include "scan/scan_engine.h"
#include "scan/scan_texts.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/placement.h"
#include "ui/window.h"

// What the scan window needs of the window that owns it (the main window): its handle, the
// program's state and dialogs, its status line and log, and the few commands the scan window
// passes on.
class TScanOwner {
 public:
  virtual HWND mainwindow() const = 0;
  virtual tarnex::TEngineState& state() = 0;
  virtual ui::Dialogs& dialogs() = 0;
  virtual void SetStatus(bool busy, const std::string& text) = 0;
  virtual void WriteLog(const std::string& message) const = 0;
  // Started with command-line arguments: closing the scan window ends the program.
  virtual bool HasArguments() const = 0;
  virtual void ShowMainWindow() = 0;
  virtual void CloseSoon() = 0;
  // The trojan list browser over `owner`, searching for `search`.
  virtual void ShowTrojanList(const std::string& search, HWND owner) = 0;

 protected:
  ~TScanOwner() = default;
};

// The elapsed-time timer of a scan: a thread of its own waits the interval and posts a message to
// the window, whose handler runs the tick on the main thread.
class TElapsedTimer {
 public:
  TElapsedTimer() = default;
  TElapsedTimer(const TElapsedTimer&) = delete;
  TElapsedTimer& operator=(const TElapsedTimer&) = delete;
  ~TElapsedTimer() { Stop(); }
  void Start(HWND target, UINT msg, DWORD interval_ms);
  void Stop();
  bool running() const { return thread_ != nullptr; }

 private:
  static DWORD WINAPI Run(void* self);
  HANDLE thread_ = nullptr;
  HANDLE stop_ = nullptr;
  HWND target_ = nullptr;
  UINT msg_ = 0;
  DWORD interval_ = 1000;
};

class Tscandlg : public ui::Window, public tarnex::TMappedObserver<tarnex::TCleanObserver> {
 public:
  static constexpr int kClientW = 391;
  static constexpr int kClientH = 341;
  // The message the timer thread posts for each tick.
  static constexpr UINT kTickMessage = WM_APP + 1;

  explicit Tscandlg(TScanOwner& main);
  ~Tscandlg() override;

  void Attach(tarnex::TScanEngine* engine, tarnex::TCleanEngine* cleaner,
              tarnex::ProblemList* problems);
  // Whether OpenScanWindow shows the window at once (the command-line scan shows it through
  // ShowWindows, and not at all when silent).
  void SetShowOnOpen(bool show) { show_on_open_ = show; }
  bool IsOpen() const { return hwnd() != nullptr; }

  // The scan's facts go to the mapper (TMappedObserver), which sets the lines below.

  // The rest of the scan's observer, and the window's lines (set through the mapper).
  void OpenScanWindow() override;
  void ShowWindows() override;
  void SetMainWindowEnabled(bool enabled) override;
  void CloseMainWindow() override;
  void SetFileInfo(const std::string& text) override;
  void SetGaugeMax(int max) override;
  void SetGaugePos(int pos) override;
  void StepGauge(int by) override;
  void SetFilesScanned(const std::string& text) override;
  void SetElapsedTime(const std::string& text) override;
  void SetTimeLeft(const std::string& text) override;
  void SetArchiveLine(const std::string& text) override;
  void SetArchiveGauge(int percent) override;
  void ShowArchiveGauge(bool shown) override;
  void FoundListAdd(const std::string& name) override;
  void SetStatus(bool busy, const std::string& text) override;
  void SetStopCaption(const std::string& caption) override;
  void SetAnimation(bool playing) override;
  void EnableFoundButtons() override;
  bool IsMinimized() override;
  bool Confirm(const std::string& question) override;
  void OpenProblemLog(const std::string& path) override;
  void CleanAll() override;
  void StartTimer() override;
  void StopTimer() override;
  void LetMessagesRun() override;
  void ShowMessage(const std::string& text) override;

  // Commands.
  void CancelBtnClick();
  void minbtnClick();
  void cleanbtnClick();
  void cleanallbtnClick();
  void detailsbtnClick();
  void tinfodbbtnClick();
  void trojansfoundlistClick();

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void CreateControls();
  void CloseWindow();
  void PlayAnimation();
  void ShowStopFrame();
  std::string SelectedName() const;
  std::vector<std::string> FoundNames() const;

  TScanOwner& main_;
  tarnex::TScanEngine* engine_ = nullptr;
  tarnex::TCleanEngine* cleaner_ = nullptr;
  tarnex::ProblemList* problems_ = nullptr;
  int Place();
  ui::PlacementKeeper placement_{"scandlg", false};
  TElapsedTimer timer_;
  bool show_on_open_ = true;
  bool animating_ = false;

  HWND Animate_ = nullptr;
  HWND scanfileinfo_ = nullptr;
  ui::ProgressBar progress_;
  HWND arcfile_ = nullptr;
  HWND dprogress_ = nullptr;
  HWND filesscanned_ = nullptr, elapsedtime_ = nullptr, timeleft_ = nullptr;
  HWND trojansfound_ = nullptr;
  HWND trojansfoundlist_ = nullptr;
  HWND cleanbtn_ = nullptr, cleanallbtn_ = nullptr, detailsbtn_ = nullptr, tinfodbbtn_ = nullptr;
  HWND CancelBtn_ = nullptr, minbtn_ = nullptr;
};
