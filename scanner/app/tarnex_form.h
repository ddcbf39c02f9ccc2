// The main window of the scanner. It owns the program-wide state (options, definitions, clean
// list, directories, drive list) for the whole run, runs the timed start-up sequence, the
// commands of its tool bar and menu, and the orderly shutdown with the log maintenance.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "clean/clean_engine.h"
#include "command_line.h"
#include "scan/archive/archive_scan.h"
#include "scan/engine_state.h"
#include "scan/problem_log.h"
#include "scan/scan_engine.h"
#include "scan_form.h"
#include "system_facts.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/placement.h"
#include "ui/window.h"

class Tsplashform;

class Ttarnexform : public ui::Window, public tarnex::TDefsObserver, public TScanOwner {
 public:
  static constexpr char kTitle[] = "Tarnex 3.1";
  // Client size of the window's design.
  static constexpr int kDesignClientW = 406;
  static constexpr int kDesignClientH = 281;
  // The window is never narrower than this.
  static constexpr int kMinWidth = 414;
  // Layout marker bottom (264 + 9) + bottom panel (18) + 35.
  static constexpr int kMinHeight = 264 + 9 + 18 + 35;
  static constexpr int kPanelHeight = 18;

  explicit Ttarnexform(TCommandLine cmdline);
  ~Ttarnexform() override;

  // The create handler: builds the window and its controls, arms the start-up timer.
  bool Create();
  // The main window's accelerators (F1) for the message loop.
  HACCEL accelerators() const { return accel_; }
  // Exit code of the program: non-zero when the start-up had to stop.
  int exitcode() const { return exitcode_; }

  HWND mainwindow() const override { return hwnd(); }
  tarnex::TEngineState& state() override { return state_; }
  ui::Dialogs& dialogs() override { return *dialogs_; }

  // Status line with its two lights.
  void SetStatus(bool busy, const std::string& text) override;
  void ShowDatabaseLine(const std::string& text) override;
  void DatabaseProgressMax(int max) override;
  void DatabaseProgressStep() override;
  void LetMessagesRun() override;

  void LoadOptions();
  void SaveOptions();
  void WriteLog(const std::string& message) const override;

  // Started with command-line arguments.
  bool HasArguments() const override { return cmdline_.HasArguments(); }
  // Shows the main window at its kept place (once).
  void ShowMainWindow() override;
  // Closes the main window once the work in hand allows: at once, or when the command-line scan
  // of the start-up has said its last word.
  void CloseSoon() override;
  // The scan window while one is open (its dialog keys work in the message loop), else null.
  HWND scanwindow() const { return scandlg_ ? scandlg_->hwnd() : nullptr; }
  // The trojan list browser, with a name for its quick search.
  void ShowTrojanList(const std::string& search, HWND owner) override;
  // Starting a drive scan (command Scan): the checked drives, then the scan.
  void scanbtnClick();
  // The scan `autoscan` starts when start-up ends.
  void AutoScan();
  // The drop target's files-dropped event.
  void ScanDroppedItems(const std::vector<std::string>& items);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void CreateControls();
  void FormResize();
  void FormCommand(int id);
  bool FormCloseQuery();
  void FormClose();

  void startuptimerTimer();
  void ExamineDrives();
  void SetScanSettings();
  void CreateScanner();
  void RunCommandLineScan();
  void FormDropFiles(HDROP drop);

  void optionsbtnClick();
  void helpbtnClick();
  void updatebtnClick();
  void exitbtnClick();
  void viewlogClick();
  void aboutClick();
  void contactClick();
  void statustextCopyClick();
  void databaseinfoCopyClick();
  void scannormalClick();
  void scanremoveClick();
  void scannetClick();
  // Checks or clears every drive line of one drive type.
  void CheckDrivesOfType(int type, bool on);

  TCommandLine cmdline_;
  tarnex::TEngineState state_;
  TSystemFacts facts_;
  std::string helpfile_;
  std::unique_ptr<ui::Dialogs> dialogs_;
  std::unique_ptr<Tsplashform> splash_;
  ui::PlacementKeeper placement_{"tarnexform", true};
  ui::Timer startuptimer_;
  HACCEL accel_ = nullptr;
  int exitcode_ = 0;
  bool closing_ = false;
  bool shown_ = false;
  // The start-up's command-line scan runs: a close asked for meanwhile waits for its end.
  bool in_startup_scan_ = false;
  bool close_pending_ = false;

  // The scanner: the scan window (also the engine's observer), its problem list, the engine with
  // its archive and memory hooks, and the clean engine. Made once the definitions are loaded.
  tarnex::ProblemList problems_;
  std::unique_ptr<Tscandlg> scandlg_;
  std::unique_ptr<tarnex::TScanEngine> engine_;
  std::unique_ptr<tarnex::TArchiveScan> archives_;
  std::unique_ptr<tarnex::TCleanEngine> cleaner_;

  // Controls.
  ui::ToolBar toolbar_;
  HWND bevel1_ = nullptr, bevel2_ = nullptr;
  HWND databaseinfo_ = nullptr;
  ui::CheckListBox drivescanlist_;
  HWND groupbox_ = nullptr;
  HWND scannormal_ = nullptr, scanremove_ = nullptr, scannet_ = nullptr;
  HWND panelline_ = nullptr;
  ui::StatusLight readyled_, busyled_;
  HWND statustext_ = nullptr;
  ui::Hints hints_;
};
