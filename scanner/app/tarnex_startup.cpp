// The start-up sequence of the main window, run once by its one-shot timer a second after the
// window was created.
#include <windows.h>

#include "drive_query.h"
#include "launch.h"
#include "scan/load_database.h"
#include "scan/scan_engine.h"
#include "splash_form.h"
#include "tarnex_form.h"
#include "ui/dialogs.h"

namespace {

std::string WithBackslash(std::string dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

// Waits while letting the splash repaint.
void WaitWithMessages(DWORD ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    ui::ProcessMessages();
    Sleep(10);
  }
}

}  // namespace

void Ttarnexform::startuptimerTimer() {
  startuptimer_.Stop();

  // The first two lines follow the stored log setting, so the settings are read before them.
  LoadOptions();
  WriteLog("*** Begin Session ***");
  WriteLog("Loading options");

  state_.options.silent = cmdline_.silent;
  if (cmdline_.backup) state_.options.backup = true;
  if (cmdline_.autoclean) state_.options.autoclean = true;
  if (state_.options.silent) dialogs_ = ui::MakeSilentDialogs(hwnd(), kTitle);
  if (cmdline_.update) {
    RunCommand(UpdaterCommand(state_.localpath, "/silent"));
    PostMessageA(hwnd(), WM_CLOSE, 0, 0);
    return;
  }

  if (cmdline_.HasArguments()) state_.options.splash = false;
  if (state_.options.splash) {
    splash_ = std::make_unique<Tsplashform>();
    if (splash_->Create(hwnd())) {
      splash_->Show();
    } else {
      splash_.reset();
    }
  }

  state_.cleanlist.Clear();
  state_.trojans.Clear();

  facts_ = ReadSystemFacts();
  state_.platform = int(facts_.platform);
  WriteLog("System Is " + facts_.PlatformName() + " (" + facts_.VersionText() + ")");

  WriteLog("Local Path: " + state_.localpath);
  char dir[128] = "";
  GetSystemDirectoryA(dir, sizeof dir);
  state_.sysdir = WithBackslash(dir);
  WriteLog("System Directory: " + state_.sysdir);
  dir[0] = '\0';
  GetWindowsDirectoryA(dir, sizeof dir);
  state_.windir = WithBackslash(dir);
  WriteLog("Windows Directory: " + state_.windir);

  WriteLog("Load Database");
  if (splash_) splash_->SetStatusText("Loading database...");
  std::string why;
  if (!tarnex::LoadDatabase(state_, this, &why)) {
    splash_.reset();
    dialogs_->Message("Unable to load the trojan database!");
    // The program ends at once, without the shutdown steps.
    exitcode_ = 1;
    closing_ = true;
    DestroyWindow(hwnd());
    return;
  }

  if (!cmdline_.HasArguments()) ExamineDrives();
  SetScanSettings();
  CreateScanner();

  if (splash_) {
    WaitWithMessages(2000);
    splash_.reset();
  }

  if (!cmdline_.HasArguments() && state_.options.updatechk) {
    Sleep(10);
    RunCommand(UpdaterCommand(state_.localpath, ""));
  }

  if (cmdline_.HasArguments()) {
    RunCommandLineScan();
    // The command-line scan's finds stay listed for the user; no drive scan replaces them.
    return;
  }
  ShowMainWindow();
  if (state_.options.autoscan) AutoScan();
}

void Ttarnexform::ExamineDrives() {
  WriteLog("Examining drives");
  drivescanlist_.Clear();
  state_.drivelist = ListDrives();
  for (const tarnex::TDriveEntry& d : state_.drivelist) {
    if (splash_) {
      splash_->SetStatusText("Examining drive " + d.root);
      ui::ProcessMessages();
    }
    std::string label;
    char first = d.root.empty() ? '\0' : d.root[0];
    bool floppy = first == 'A' || first == 'B' || first == 'a' || first == 'b';
    if (state_.options.floppychk || !floppy) label = VolumeLabel(d.root);
    drivescanlist_.Add(d.root + " " + label);
    WriteLog(d.root + " " + label);
  }
}

// The archive members' masks join here with the archive scan.
void Ttarnexform::SetScanSettings() {
  tarnex::FillExtList(state_);
}
