// The main window: controls, layout, commands and shutdown. The start-up sequence is in
// tarnex_startup.cpp.
#include "tarnex_form.h"

#include <commctrl.h>

#include "about_box.h"
#include "form_ids.h"
#include "launch.h"
#include "options_form.h"
#include "platform/exe_query.h"
#include "platform/registry.h"
#include "scan/session_log.h"
#include "shutdown_form.h"
#include "splash_form.h"
#include "support_form.h"

namespace {

constexpr UINT_PTR kStartupTimerId = 1;
constexpr DWORD kMainStyle = WS_OVERLAPPEDWINDOW;
// Shared by the database line and the status line, the two labels whose text the context menu
// copies.
const char kHintCopy[] = "Right click to copy contents to the clipboard.";

// Design positions (client pixels) of the controls below the tool bar.
constexpr int kBevelLeft = 10;
// The rows stack from here: bevel at 60, a 16-pixel label from 66 to 82, the second bevel at 86,
// the drive list at 92.
constexpr int kBevel1Top = 60;
constexpr int kDatabaseInfoTop = 66;
constexpr int kBevel2Top = 86;
constexpr int kDriveListLeft = 8;
constexpr int kDriveListTop = 92;
constexpr int kGroupTop = 88;
constexpr int kGroupWidth = 212;
constexpr int kGroupHeight = 96;

}  // namespace

Ttarnexform::Ttarnexform(TCommandLine cmdline) : cmdline_(std::move(cmdline)) {}

Ttarnexform::~Ttarnexform() {
  // A table made with CreateAcceleratorTable belongs to the program rather than to the window, so
  // it is released here.
  if (accel_) DestroyAcceleratorTable(accel_);
}

bool Ttarnexform::Create() {
  // The program directory is known from the start: the options' default log file lies there.
  state_.localpath = platform::ProgramDirectory();
  // WriteLog takes its log settings from these options, so the defaults must stand before the
  // failure log below is installed.
  state_.options = tarnex::DefaultOptions(state_.localpath);
  state_.buildno = "3145";
  helpfile_ = state_.localpath + "tarnex3.hlp";
  // A handler that fails is abandoned; its failure goes to the session log.
  ui::SetFailureLog([this](const std::string& line) { WriteLog(line); });

  HMENU menu = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kCmdScan, "&Scan");
  AppendMenuA(file, MF_STRING, kCmdViewLog, "&View log");
  AppendMenuA(file, MF_STRING, kCmdUpdate, "&Update");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, kCmdExit, "E&xit");
  HMENU help = CreatePopupMenu();
  AppendMenuA(help, MF_STRING, kCmdHelp, "&Using Tarnex\tF1");
  AppendMenuA(help, MF_STRING, kCmdAbout, "&About");
  AppendMenuA(help, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(help, MF_STRING, kCmdContact, "&Contact Kelvane Development");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(menu, MF_STRING, kCmdOptions, "Options");
  AppendMenuA(menu, MF_STRING, kCmdTrojanList, "Trojan List");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "Help");
  // F1 arrives as WM_COMMAND with a zero lp, just like the menu item, and so takes the same path
  // to FormCommand.
  ACCEL f1{FVIRTKEY, VK_F1, kCmdHelp};
  accel_ = CreateAcceleratorTableA(&f1, 1);

  std::string caption = std::string(kTitle) + " BUILD " + state_.buildno;
  SIZE outer = ui::OuterSize(kDesignClientW, kDesignClientH, kMainStyle, 0, true);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_MAIN_CLASS, caption.c_str(), kMainStyle, 0, at.x, at.y, outer.cx,
                          outer.cy, nullptr, menu)) {
    // A menu passes to the window only when the window is created; after a failure it is still
    // ours, and destroying it takes its submenus along.
    DestroyMenu(menu);
    return false;
  }
  dialogs_ = ui::MakeWindowDialogs(hwnd(), kTitle);
  CreateControls();
  // The WM_SIZE messages sent during creation found no drive list and were skipped, so the first
  // layout is done here. It also moves the check boxes, the panel line and the lights off their
  // provisional positions.
  FormResize();
  // Armed last, so that the start-up sequence finds the dialogs and the controls in place.
  startuptimer_.Start(hwnd(), kStartupTimerId, 1000);
  return true;
}

void Ttarnexform::CreateControls() {
  HWND h = hwnd();
  // The buttons reuse the menu's command ids, so a new command needs one case in FormCommand to
  // work from both places.
  toolbar_.Create(h, 56, 52,
                  {{kCmdScan, "Scan", STD_FIND},
                   {kCmdOptions, "Options", STD_PROPERTIES},
                   {kCmdTrojanList, "Trojan List", STD_FILEOPEN},
                   {kCmdHelp, "Help", STD_HELP},
                   {kCmdUpdate, "Update", STD_REDOW},
                   {kCmdExit, "Exit", STD_DELETE}});
  SetWindowLongPtrA(toolbar_.hwnd(), GWLP_ID, kIdToolBar);
  bevel1_ = ui::MakeBevel(h, kBevelLeft, kBevel1Top, 388);
  // SS_NOTIFY lets the label receive the mouse itself. Without it a right click would fall through
  // to the main window, and the WM_CONTEXTMENU test against this handle would fail. The same holds
  // for the status text.
  databaseinfo_ = ui::MakeLabel(h, "database info", kBevelLeft, kDatabaseInfoTop, 388, 16,
                                kIdDatabaseInfo, SS_CENTER | SS_NOTIFY);
  bevel2_ = ui::MakeBevel(h, kBevelLeft, kBevel2Top, 388);
  drivescanlist_.Create(h, kDriveListLeft, kDriveListTop, 168, 160, kIdDriveScanList,
                        static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT)));
  groupbox_ = ui::MakeGroupBox(h, "", 186, kGroupTop, kGroupWidth, kGroupHeight);
  scannormal_ = ui::MakeCheckBox(h, "Scan local fixed drives", 0, 0, 190, 20, kIdScanNormal);
  scanremove_ = ui::MakeCheckBox(h, "Scan local removable drives", 0, 0, 190, 20, kIdScanRemove);
  scannet_ = ui::MakeCheckBox(h, "Scan network drives", 0, 0, 190, 20, kIdScanNet);
  panelline_ = ui::MakeBevel(h, 0, 0, 0);
  readyled_.Create(h, 4, 0, 12, RGB(0, 255, 0), kIdReadyLed);
  busyled_.Create(h, 20, 0, 12, RGB(255, 0, 0), kIdBusyLed);
  statustext_ = ui::MakeLabel(h, "", 38, 0, 360, 14, kIdStatusText, SS_NOTIFY | SS_LEFTNOWORDWRAP);

  hints_.Create(h);
  hints_.Add(databaseinfo_, kHintCopy);
  hints_.Add(readyled_.hwnd(), "Program is ready");
  hints_.Add(busyled_.hwnd(), "Program is busy");
  hints_.Add(statustext_, kHintCopy);
}

// Sizes follow the window's outer width, as the design does.
void Ttarnexform::FormResize() {
  // The drive list takes up all extra width while the group box keeps its size and moves right. At
  // the minimum outer width of 414 the list is 168 wide, the group starts at 186 and the lines are
  // 388 long, the same figures CreateControls uses. At 500 these become 254, 272 and 474.
  RECT wr{}, cr{};
  GetWindowRect(hwnd(), &wr);
  GetClientRect(hwnd(), &cr);
  int width = wr.right - wr.left;
  int panel_top = cr.bottom - kPanelHeight;

  int list_w = width - 246;
  int list_h = panel_top - 4 - kDriveListTop;
  MoveWindow(drivescanlist_.hwnd(), kDriveListLeft, kDriveListTop, list_w, list_h, TRUE);
  int group_left = kDriveListLeft + list_w + 10;
  MoveWindow(groupbox_, group_left, kGroupTop, kGroupWidth, kGroupHeight, TRUE);
  MoveWindow(scannormal_, group_left + 10, kGroupTop + 18, 190, 20, TRUE);
  MoveWindow(scanremove_, group_left + 10, kGroupTop + 42, 190, 20, TRUE);
  MoveWindow(scannet_, group_left + 10, kGroupTop + 66, 190, 20, TRUE);
  // Starting at 10, a line of this length ends exactly at the group box's right edge: 10 + 388 =
  // 186 + 212.
  int line_w = group_left + kGroupWidth - 10;
  MoveWindow(bevel1_, kBevelLeft, kBevel1Top, line_w, 2, TRUE);
  MoveWindow(databaseinfo_, kBevelLeft, kDatabaseInfoTop, line_w, 16, TRUE);
  MoveWindow(bevel2_, kBevelLeft, kBevel2Top, line_w, 2, TRUE);

  MoveWindow(panelline_, 0, panel_top, cr.right, 2, TRUE);
  MoveWindow(readyled_.hwnd(), 4, panel_top + 4, 12, 12, TRUE);
  MoveWindow(busyled_.hwnd(), 20, panel_top + 4, 12, 12, TRUE);
  MoveWindow(statustext_, 38, panel_top + 3, cr.right - 42, 14, TRUE);
  SendMessageA(toolbar_.hwnd(), TB_AUTOSIZE, 0, 0);
}

// Exactly one light is lit at a time. The text is painted at once, because the caller may go on
// working without returning to the message loop.
void Ttarnexform::SetStatus(bool busy, const std::string& text) {
  SetWindowTextA(statustext_, text.c_str());
  readyled_.SetLit(!busy);
  busyled_.SetLit(busy);
  UpdateWindow(statustext_);
}

void Ttarnexform::ShowDatabaseLine(const std::string& text) {
  SetWindowTextA(databaseinfo_, text.c_str());
}

void Ttarnexform::DatabaseProgressMax(int max) {
  // Progress reports that come while no splash window exists are dropped.
  if (splash_) splash_->progress().SetMax(max);
}

void Ttarnexform::DatabaseProgressStep() {
  if (splash_) splash_->progress().StepBy(1);
}

void Ttarnexform::LetMessagesRun() {
  ui::ProcessMessages();
}

void Ttarnexform::LoadOptions() {
  tarnex::LoadOptions(platform::SystemRegistry(), state_.localpath, &state_.options);
}

void Ttarnexform::SaveOptions() {
  tarnex::SaveOptions(platform::SystemRegistry(), state_.localpath, state_.options);
}

void Ttarnexform::WriteLog(const std::string& message) const {
  tarnex::WriteLog(state_.options.logoptions, message);
}

// Cases that return have dealt with the message; those that break still need the default
// processing at the end.
LRESULT Ttarnexform::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (wp == kStartupTimerId) startuptimerTimer();
      return 0;
    case WM_DROPFILES:
      FormDropFiles(HDROP(wp));
      return 0;
    case WM_COMMAND:
      // Check boxes are told apart by window handle and notification code. Menu items and
      // accelerators come with lp 0 and tool bar buttons with the tool bar's handle; notifications
      // from other controls are swallowed.
      if (HWND(lp) == scannormal_ && HIWORD(wp) == BN_CLICKED) {
        scannormalClick();
      } else if (HWND(lp) == scanremove_ && HIWORD(wp) == BN_CLICKED) {
        scanremoveClick();
      } else if (HWND(lp) == scannet_ && HIWORD(wp) == BN_CLICKED) {
        scannetClick();
      } else if (lp == 0 || HWND(lp) == toolbar_.hwnd()) {
        FormCommand(LOWORD(wp));
      }
      return 0;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // A request that arrives before the list has its handle gets the default handling.
      if (mi->CtlID == kIdDriveScanList && drivescanlist_.hwnd()) {
        drivescanlist_.MeasureItem(mi);
        return TRUE;
      }
      break;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (di->hwndItem == drivescanlist_.hwnd()) {
        drivescanlist_.DrawItem(di);
        return TRUE;
      }
      break;
    }
    case WM_CONTEXTMENU: {
      // Screen coordinates can be negative on a monitor left of or above the main one; the cast to
      // short keeps the sign, so 0xFF9C becomes -100 and not 65436.
      POINT pt{short(LOWORD(lp)), short(HIWORD(lp))};
      if (HWND(wp) == statustext_ && ui::CopyMenuChosen(hwnd(), pt)) statustextCopyClick();
      if (HWND(wp) == databaseinfo_ && ui::CopyMenuChosen(hwnd(), pt)) databaseinfoCopyClick();
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      // Limits what the user can reach by dragging; the next case covers the other ways of sizing.
      mm->ptMinTrackSize.x = kMinWidth;
      mm->ptMinTrackSize.y = kMinHeight;
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // Also for sizes set by program, not only by dragging the frame.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // With SWP_NOSIZE set, cx and cy carry no meaning and must be left alone.
      if (!(pos->flags & SWP_NOSIZE)) {
        if (pos->cx <= kMinWidth) pos->cx = kMinWidth;
        if (pos->cy < kMinHeight) pos->cy = kMinHeight;
      }
      break;
    }
    case WM_SIZE:
      // Sizes set while the window is being created arrive before the controls exist.
      if (drivescanlist_.hwnd()) FormResize();
      return 0;
    case WM_CLOSE:
      // The shutdown below pumps messages, so a second WM_CLOSE can arrive in the middle of it;
      // the flag keeps the shutdown from running twice.
      if (closing_) return 0;
      // During a scan the scan stops first; the engine closes the window once it has returned.
      if (engine_ && !engine_->RequestClose()) return 0;
      // The close is only noted here, and the window stays open until the start-up's scan has
      // ended.
      if (in_startup_scan_) {
        close_pending_ = true;
        return 0;
      }
      // Must be set before FormCloseQuery, which lets messages run. The log is trimmed first and
      // the end-of-session line written afterwards, so that line is not part of what the trimming
      // sees.
      closing_ = true;
      FormCloseQuery();
      FormClose();
      // A window never shown (silent runs) keeps the place saved before.
      if (shown_) placement_.Save(hwnd());
      // Comes after the placement is saved, which needs a live handle. It sends WM_DESTROY, and
      // that ends the message loop with the exit code.
      DestroyWindow(hwnd());
      return 0;
    case WM_DESTROY:
      PostQuitMessage(exitcode_);
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}

void Ttarnexform::FormCommand(int id) {
  switch (id) {
    case kCmdScan:
      scanbtnClick();
      break;
    case kCmdTrojanList:
      ShowTrojanList("", hwnd());
      break;
    case kCmdOptions:
      optionsbtnClick();
      break;
    case kCmdHelp:
      helpbtnClick();
      break;
    case kCmdUpdate:
      updatebtnClick();
      break;
    case kCmdExit:
      exitbtnClick();
      break;
    case kCmdViewLog:
      viewlogClick();
      break;
    case kCmdAbout:
      aboutClick();
      break;
    case kCmdContact:
      contactClick();
      break;
  }
}

void Ttarnexform::optionsbtnClick() {
  Toptionsform dlg(*this);
  // The options are written to the registry only when the dialog reports success.
  if (dlg.ShowModal()) SaveOptions();
}

void Ttarnexform::helpbtnClick() {
  WinHelpA(hwnd(), helpfile_.c_str(), HELP_INDEX, 0);
}

void Ttarnexform::updatebtnClick() {
  RunCommand(UpdaterCommand(state_.localpath, ""));
}

void Ttarnexform::exitbtnClick() {
  // Posted rather than called, so the command handler returns before the window is destroyed; the
  // close then passes the same checks as one from the title bar.
  PostMessageA(hwnd(), WM_CLOSE, 0, 0);
}

void Ttarnexform::viewlogClick() {
  RunNotepad(state_.options.logoptions.filename);
}

void Ttarnexform::aboutClick() {
  Taboutbox about;
  about.ShowModal(hwnd());
}

void Ttarnexform::contactClick() {
  // The dialog works from facts gathered at this moment, including the version of the definitions
  // now loaded. Its log callback captures this window, which stays valid because the dialog is
  // modal.
  support::TSupportFacts f;
  f.platformname = facts_.PlatformName();
  f.versiontext = facts_.VersionText();
  f.sysdir = facts_.sysdir;
  f.windir = facts_.windir;
  f.folder = state_.localpath;
  f.buildno = state_.buildno;
  f.dbversion = state_.trojans.version;
  Trtechsup dlg(f, platform::SystemRegistry(), [this](const std::string& line) { WriteLog(line); });
  dlg.ShowModal(hwnd());
}

void Ttarnexform::statustextCopyClick() {
  ui::CopyToClipboard(hwnd(), ui::WindowText(statustext_));
}

void Ttarnexform::databaseinfoCopyClick() {
  ui::CopyToClipboard(hwnd(), ui::WindowText(databaseinfo_));
}

void Ttarnexform::CheckDrivesOfType(int type, bool on) {
  int lines = drivescanlist_.Count();
  for (int i = 0; i < lines && i < int(state_.drivelist.size()); ++i)
    if (state_.drivelist[size_t(i)].type == type) drivescanlist_.SetChecked(i, on);
}

void Ttarnexform::scannormalClick() {
  // Passes on the box's new state, so clearing it also clears fixed drives that were ticked by
  // hand in the list.
  CheckDrivesOfType(tarnex::kDriveFixed, ui::IsChecked(scannormal_));
}

void Ttarnexform::scanremoveClick() {
  CheckDrivesOfType(tarnex::kDriveRemovable, ui::IsChecked(scanremove_));
}

void Ttarnexform::scannetClick() {
  CheckDrivesOfType(tarnex::kDriveRemote, ui::IsChecked(scannet_));
}

namespace {

// The shutdown window's progress bar as the log maintenance sees it.
class ShutdownProgress : public tarnex::TrimProgress {
 public:
  // Keeps only a reference, so the bar must outlive this adapter.
  explicit ShutdownProgress(ui::ProgressBar& bar) : bar_(bar) {}
  void SetMax(long max) override { bar_.SetMax(max); }
  void Step(long by) override { bar_.StepBy(by); }

 private:
  ui::ProgressBar& bar_;
};

}  // namespace

bool Ttarnexform::FormCloseQuery() {
  Tshutdownform shutdown;
  // Created in silent runs too, only not shown, because the trimming reports to this window's
  // progress bar.
  shutdown.Create(hwnd());
  if (!state_.options.silent) shutdown.Show();
  // Gives the window a chance to paint before the trimming occupies the thread.
  ui::ProcessMessages();
  ShutdownProgress progress(shutdown.progress());
  const tarnex::logoptionsrec& lo = state_.options.logoptions;
  tarnex::TrimSessionLog(lo.filename, lo.restrict, lo.K, &progress);
  return true;
}

void Ttarnexform::FormClose() {
  // Written while the options are still in place, since they say where the log is; the lists
  // cleared next play no part in logging.
  WriteLog("*** End Session ***");
  state_.scannedfiles.clear();
  state_.extlist.clear();
  state_.exceptlist.clear();
  SetStatus(true, "Shutting down...");
  state_.stopflag = true;
}
