// The main window's scans: the scanner's parts made once the definitions are loaded, the Scan
// command, the drop target, the start-up's command-line scan and the trojan list browser.
#include <windows.h>
// The shell's drop functions need the base declarations first.
#include <shellapi.h>

#include "platform/registry.h"
#include "scan/memory_scan.h"
#include "tarnex_form.h"
#include "tlist_form.h"

namespace {

// Where "Go to online database" leads; a setting beside the options.
const char kTrojanDbValue[] = "TrojanDBAddress";
const char kTrojanDbDefault[] = "http://www.kelvane.com/trojans/";

}  // namespace

void Ttarnexform::CreateScanner() {
  scandlg_ = std::make_unique<Tscandlg>(*this);
  engine_ = std::make_unique<tarnex::TScanEngine>(state_, *scandlg_, problems_);
  tarnex::UseMemoryScan(*engine_, state_, *scandlg_);
  archives_ = std::make_unique<tarnex::TArchiveScan>(state_, *scandlg_);
  archives_->Install(*engine_);
  cleaner_ = std::make_unique<tarnex::TCleanEngine>(state_, *scandlg_, problems_);
  scandlg_->Attach(engine_.get(), cleaner_.get(), &problems_);
}

void Ttarnexform::ShowMainWindow() {
  if (shown_) return;
  ShowWindow(hwnd(), placement_.Restore(hwnd()));
  shown_ = true;
  UpdateWindow(hwnd());
  DragAcceptFiles(hwnd(), TRUE);
}

void Ttarnexform::CloseSoon() {
  if (in_startup_scan_) {
    close_pending_ = true;
    return;
  }
  PostMessageA(hwnd(), WM_CLOSE, 0, 0);
}

void Ttarnexform::scanbtnClick() {
  if (!engine_ || engine_->Scanning()) return;
  state_.drives.clear();
  int lines = drivescanlist_.Count();
  for (int i = 0; i < lines && i < int(state_.drivelist.size()); ++i) {
    const std::string& root = state_.drivelist[size_t(i)].root;
    if (drivescanlist_.Checked(i) && !root.empty()) state_.drives += root[0];
  }
  if (state_.drives.empty()) return;
  state_.stopflag = false;
  archives_->BeginScan();
  engine_->StartDriveScan();
  scandlg_->SetStopCaption("&Close");
}

// The drive lines start unchecked and no choice is kept between runs, so a scan that starts by
// itself would scan nothing: with no line checked it takes the local fixed drives, ticked as the
// "Scan local fixed drives" box ticks them, so the user sees what is scanned.
void Ttarnexform::AutoScan() {
  bool any = false;
  for (int i = 0; i < drivescanlist_.Count(); ++i) any = any || drivescanlist_.Checked(i);
  if (!any) {
    ui::SetChecked(scannormal_, true);
    scannormalClick();
  }
  scanbtnClick();
}

void Ttarnexform::ScanDroppedItems(const std::vector<std::string>& items) {
  if (!engine_ || engine_->Scanning() || items.empty()) return;
  state_.stopflag = false;
  archives_->BeginScan();
  engine_->ScanDroppedItems(items);
}

void Ttarnexform::FormDropFiles(HDROP drop) {
  std::vector<std::string> items;
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    UINT n = DragQueryFileA(drop, i, nullptr, 0);
    std::string name(size_t(n) + 1, '\0');
    n = DragQueryFileA(drop, i, name.data(), n + 1);
    name.resize(n);
    if (!name.empty()) items.push_back(name);
  }
  DragFinish(drop);
  ScanDroppedItems(items);
}

// The command-line scan of the start-up and what follows it: nothing found ends the program with
// a word to the user; a silent run has closed it already. A scan that was stopped (or broken off)
// before it examined every item has not shown the computer clean: no such word then; its window
// says what it left, and "&Close" ends the program.
void Ttarnexform::RunCommandLineScan() {
  in_startup_scan_ = true;
  scandlg_->SetShowOnOpen(false);
  archives_->BeginScan();
  const bool found = engine_->ScanCommandLine(cmdline_.args);
  scandlg_->SetShowOnOpen(true);
  if (!found && engine_->LastScan().complete()) {
    MessageBeep(MB_OK);
    dialogs_->Message("No trojans were detected.");
    close_pending_ = true;
  }
  in_startup_scan_ = false;
  if (close_pending_) {
    close_pending_ = false;
    PostMessageA(hwnd(), WM_CLOSE, 0, 0);
  }
}

void Ttarnexform::ShowTrojanList(const std::string& search, HWND owner) {
  std::string address = kTrojanDbDefault;
  platform::SystemRegistry().ReadString(platform::kRegCurrentUser, tarnex::kOptionsKey,
                                        kTrojanDbValue, &address);
  Ttlist browser(
      state_.trojans, [this](bool busy, const std::string& text) { SetStatus(busy, text); },
      address);
  browser.ShowModal(owner, search);
}
