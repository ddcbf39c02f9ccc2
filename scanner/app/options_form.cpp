/*
 * Shows the options dialog and moves values between its controls and the options record held by
 * the main window. Opening builds the controls, fills them from the record and runs a modal loop
 * until a button sets the done flag; the result tells whether Ok was pressed. The pages are not
 * windows of their own: their controls are siblings of the tab control, and a change of tab shows
 * one group and hides the others. The ignore list is edited in a private copy, which reaches the
 * record only with Ok.
 */
#include "options_form.h"

#include <commctrl.h>
#include <commdlg.h>

#include "filetype_form.h"
#include "form_ids.h"
#include "options_rules.h"
#include "platform/registry.h"
#include "tarnex_form.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/modal.h"

namespace {

constexpr int kClientW = 372, kClientH = 292;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// In the order of Page below: a tab's index is also the index of its group in pages_, so the
// captions, the enum and the two counts of 5 in CreateControls must change together.
const char* const kPageNames[] = {"General", "Scanning", "Cleaning", "Logging", "Update"};
enum Page { kGeneral, kScanning, kCleaning, kLogging, kUpdate };

// Windows that keep their place in the registry; the reset removes all of them.
const char* const kPlacementKeys[] = {
    "\\Software\\Kelvane Development\\Tarnex\\readme",
    "\\Software\\Kelvane Development\\Tarnex\\scandlg",
    "\\Software\\Kelvane Development\\Tarnex\\vexorf",
    "\\Software\\Kelvane Development\\Tarnex\\tlist",
    "\\Software\\Kelvane Development\\Tarnex\\tarnexform",
};

}  // namespace

// The controls must exist before FormShow fills them, and ShowPage then hides the groups of the
// other pages. Nothing here sets done_ and ok_ back to false, so each showing needs a new object.
// False is also the answer when the window cannot be created.
bool Toptionsform::ShowModal() {
  SIZE outer = ui::OuterSize(kClientW, kClientH, kStyle, WS_EX_DLGMODALFRAME, false);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_OPTIONS_CLASS, "Options", kStyle,
                          WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, at.x, at.y, outer.cx, outer.cy,
                          main_.hwnd()))
    return false;
  CreateControls();
  FormShow();
  ShowPage(kGeneral);
  ui::RunModal(hwnd(), main_.hwnd(), &done_);
  DestroyWindow(hwnd());
  return ok_;
}

void Toptionsform::CreateControls() {
  HWND h = hwnd();
  // The tab control is 372 - 16 = 356 wide and 292 - 50 = 242 high. Starting at 8,8 it ends at y =
  // 250, which leaves the strip below for Ok and Cancel at y = 258.
  tabs_ = ui::MakeControl(h, WC_TABCONTROLA, "", WS_TABSTOP | WS_CLIPSIBLINGS, 8, 8, kClientW - 16,
                          kClientH - 50, kIdOptTabs);
  for (int i = 0; i < 5; ++i) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(kPageNames[i]);
    SendMessageA(tabs_, TCM_INSERTITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  pages_.assign(5, {});
  // Files a control under its page for ShowPage and raises it above the tab control, a sibling
  // covering the same area; without that the control could lie behind the tab body.
  auto add = [&](int page, HWND c) {
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pages_[size_t(page)].push_back(c);
    return c;
  };
  const int x = 24, y = 44;

  splash_ = add(kGeneral,
                ui::MakeCheckBox(h, "Show splash screen at startup", x, y, 300, 20, kIdOptSplash));
  floppy_ = add(kGeneral, ui::MakeCheckBox(h, "Scan floppy drive at startup", x, y + 26, 300, 20,
                                           kIdOptFloppy));
  vexor_ =
      add(kGeneral, ui::MakeCheckBox(h, "Run Vexor! at startup", x, y + 52, 300, 20, kIdOptVexor));
  add(kGeneral, ui::MakeButton(h, "&Reset Saved Window Positions and Sizes", x, y + 90, 300, 25,
                               kIdOptResetPlacements));

  add(kScanning, ui::MakeLabel(h, "Ignore files of type:", x, y - 4, 220, 16));
  ignorelist_ =
      add(kScanning, ui::MakeControl(h, "LISTBOX", "",
                                     WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, x,
                                     y + 14, 224, 120, kIdOptIgnoreList, WS_EX_CLIENTEDGE));
  add(kScanning, ui::MakeButton(h, "&Add", x + 236, y + 14, 80, 25, kIdOptIgnoreAdd));
  add(kScanning, ui::MakeButton(h, "&Edit", x + 236, y + 44, 80, 25, kIdOptIgnoreEdit));
  add(kScanning, ui::MakeButton(h, "&Remove", x + 236, y + 74, 80, 25, kIdOptIgnoreRemove));
  scanzips_ = add(kScanning, ui::MakeCheckBox(h, "Scan inside compressed files", x, y + 144, 300,
                                              20, kIdOptScanZips));
  scanstealth_ = add(kScanning, ui::MakeCheckBox(h, "Scan for hidden executables", x, y + 168, 300,
                                                 20, kIdOptScanStealth));

  backup_ = add(kCleaning, ui::MakeCheckBox(h, "Make a backup instead of removing files", x, y, 300,
                                            20, kIdOptBackup));
  autoclean_ = add(kCleaning, ui::MakeCheckBox(h, "Automatically clean trojans after scan", x,
                                               y + 26, 300, 20, kIdOptAutoClean));

  log_ = add(kLogging, ui::MakeCheckBox(h, "Log to", x, y + 2, 64, 20, kIdOptLog));
  logfile_ = add(kLogging, ui::MakeEdit(h, "", x + 68, y, 212, 22, kIdOptLogFile));
  logbrowse_ = add(kLogging, ui::MakeButton(h, "...", x + 284, y, 28, 22, kIdOptLogBrowse));
  restrict_ = add(kLogging, ui::MakeCheckBox(h, "Restrict log file size to", x, y + 38, 150, 20,
                                             kIdOptRestrict));
  k_ = add(kLogging, ui::MakeEdit(h, "100", x + 154, y + 36, 60, 22, kIdOptK, ES_NUMBER));
  // Made without a place or size, because UDS_ALIGNRIGHT fits the arrows to the edit field once it
  // becomes their buddy. UDS_NOTHOUSANDS matters for reading the field back: LogSizeFromText stops
  // at the first character that is no digit, so "1,000" would be read as 1 and raised to 100.
  kspin_ = add(kLogging,
               ui::MakeControl(h, UPDOWN_CLASSA, "",
                               UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                               0, 0, 0, 0, kIdOptKSpin));
  SendMessageA(kspin_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(k_), 0);
  SendMessageA(kspin_, UDM_SETRANGE32, kLogSizeMin, kLogSizeMax);
  // A single entry, valid from second 0: each step is 100 however long the arrow is held, so nine
  // steps lead from 100 to 1000.
  UDACCEL step{0, 100};
  SendMessageA(kspin_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
  add(kLogging, ui::MakeLabel(h, "K", x + 222, y + 40, 20, 16));

  updatechk_ = add(
      kUpdate, ui::MakeCheckBox(h, "Check for updates at startup", x, y, 300, 20, kIdOptUpdateChk));
  useproxy_ = add(kUpdate, ui::MakeCheckBox(h, "Use proxy", x, y + 32, 300, 20, kIdOptUseProxy));
  usedefault_ = add(
      kUpdate, ui::MakeCheckBox(h, "Use default proxy", x + 20, y + 56, 280, 20, kIdOptUseDefault));
  add(kUpdate, ui::MakeLabel(h, "Address:", x + 20, y + 90, 60, 16));
  address_ = add(kUpdate, ui::MakeEdit(h, "", x + 84, y + 86, 200, 22, kIdOptAddress));
  add(kUpdate, ui::MakeLabel(h, "Port:", x + 20, y + 120, 60, 16));
  port_ = add(kUpdate, ui::MakeEdit(h, "", x + 84, y + 116, 70, 22, kIdOptPort));

  // Ok and Cancel do not go through add: they belong to no page and stay visible on every tab.
  ui::MakeControl(h, "BUTTON", "Ok", WS_TABSTOP | BS_DEFPUSHBUTTON, kClientW - 170, kClientH - 34,
                  75, 25, IDOK);
  ui::MakeButton(h, "Cancel", kClientW - 87, kClientH - 34, 75, 25, IDCANCEL);
}

void Toptionsform::FormShow() {
  const tarnex::optionsrec& o = main_.state().options;
  ui::SetChecked(splash_, o.splash);
  ui::SetChecked(floppy_, o.floppychk);
  ui::SetChecked(vexor_, o.vexorstartup);
  // A copy, so that Cancel can drop what Add, Edit and Remove did.
  ignore_ = o.ignore;
  FillIgnoreList();
  ui::SetChecked(scanzips_, o.scanzips);
  ui::SetChecked(scanstealth_, o.scanstealth);
  ui::SetChecked(backup_, o.backup);
  ui::SetChecked(autoclean_, o.autoclean);
  ui::SetChecked(log_, o.logoptions.log);
  SetWindowTextA(logfile_, o.logoptions.filename.c_str());
  ui::SetChecked(restrict_, o.logoptions.restrict);
  // UDS_SETBUDDYINT makes the arrows write this number into the edit field, so k_ is not set
  // separately. A stored value outside their range is shown as the nearest limit.
  SendMessageA(kspin_, UDM_SETPOS32, 0, o.logoptions.K);
  ui::SetChecked(updatechk_, o.updatechk);
  ui::SetChecked(useproxy_, o.proxy.UseProxy);
  if (o.proxy.UseProxy) {
    ui::SetChecked(usedefault_, o.proxy.UseDefault);
    SetWindowTextA(address_, o.proxy.proxyaddress.c_str());
    SetWindowTextA(port_, o.proxy.proxyport.c_str());
  }
  // Comes last, because it reads the check boxes set above.
  UpdateDependencies();
}

// The colour the tab control paints its body with, read from a picture of it (at the middle of
// the body, below the tab headers).
COLORREF Toptionsform::TabBodyColour() {
  // The brush doubles as the mark that the colour is known: the picture is taken once and the
  // result kept for the life of the dialog.
  if (tabbody_) return tabbody_colour_;
  // Stands as the answer if the picture cannot be made or read.
  tabbody_colour_ = GetSysColor(COLOR_BTNFACE);
  RECT r;
  GetClientRect(tabs_, &r);
  if (HDC screen = GetDC(tabs_)) {
    HDC mem = CreateCompatibleDC(screen);
    ui::GdiObject picture(CreateCompatibleBitmap(screen, r.right, r.bottom));
    if (mem && picture) {
      HGDIOBJ old = SelectObject(mem, picture.get());
      // The control draws itself into the memory bitmap, so the page controls lying over it on the
      // screen cannot spoil the sample.
      SendMessageA(tabs_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem),
                   PRF_CLIENT | PRF_ERASEBKGND);
      // For a client area of 356 by 242 this is the point 178,181, well below the headers.
      const COLORREF c = GetPixel(mem, r.right / 2, (r.bottom * 3) / 4);
      if (c != CLR_INVALID) tabbody_colour_ = c;
      // GDI does not delete a bitmap that is still selected into a device context, so the old one
      // goes back before the picture is released.
      SelectObject(mem, old);
    }
    if (mem) DeleteDC(mem);
    ReleaseDC(tabs_, screen);
  }
  tabbody_.reset(CreateSolidBrush(tabbody_colour_));
  return tabbody_colour_;
}

// True for labels and check boxes on a page; a check box is of class Button. Ok and Cancel are not
// in pages_ and give false. The class test also refuses edit fields, which send WM_CTLCOLORSTATIC
// too while disabled and so keep their default colours. A class name cut to 15 characters cannot
// match by mistake, as both names are shorter.
bool Toptionsform::OnPage(HWND control) const {
  char cls[16] = "";
  GetClassNameA(control, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") != 0 && lstrcmpiA(cls, "Button") != 0) return false;
  for (const auto& page : pages_) {
    for (HWND c : page) {
      if (c == control) return true;
    }
  }
  return false;
}

// Rebuilds the list box from ignore_. The box is created without LBS_SORT, so row n is ignore_[n],
// and Edit and Remove rely on that. The reset also drops the selection.
void Toptionsform::FillIgnoreList() {
  SendMessageA(ignorelist_, LB_RESETCONTENT, 0, 0);
  for (const std::string& s : ignore_)
    SendMessageA(ignorelist_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

// TCM_SETCURSEL sends no TCN_SELCHANGE, so calling this from the handler of that notification does
// not loop.
void Toptionsform::ShowPage(int page) {
  SendMessageA(tabs_, TCM_SETCURSEL, WPARAM(page), 0);
  for (size_t p = 0; p < pages_.size(); ++p)
    for (HWND c : pages_[p]) ShowWindow(c, int(p) == page ? SW_SHOW : SW_HIDE);
}

// Derives what is enabled from the check boxes alone, so it can be called after any change. With
// "Use proxy" and "Use default proxy" both ticked, address and port are greyed but keep their
// text, and Ok still stores it.
void Toptionsform::UpdateDependencies() {
  bool log = ui::IsChecked(log_);
  EnableWindow(logfile_, log);
  EnableWindow(logbrowse_, log);
  bool restrict = ui::IsChecked(restrict_);
  EnableWindow(k_, restrict);
  EnableWindow(kspin_, restrict);
  bool proxy = ui::IsChecked(useproxy_);
  EnableWindow(usedefault_, proxy);
  bool own_address = proxy && !ui::IsChecked(usedefault_);
  EnableWindow(address_, own_address);
  EnableWindow(port_, own_address);
}

// Writes straight into the main window's record, including the text of greyed fields. Fields
// without a control, such as the default proxy address, stay as they are.
void Toptionsform::okbtnClick() {
  tarnex::optionsrec& o = main_.state().options;
  o.splash = ui::IsChecked(splash_);
  o.floppychk = ui::IsChecked(floppy_);
  o.vexorstartup = ui::IsChecked(vexor_);
  o.ignore = ignore_;
  o.scanzips = ui::IsChecked(scanzips_);
  o.scanstealth = ui::IsChecked(scanstealth_);
  o.backup = ui::IsChecked(backup_);
  o.autoclean = ui::IsChecked(autoclean_);
  o.logoptions.log = ui::IsChecked(log_);
  o.logoptions.filename = ui::WindowText(logfile_);
  o.logoptions.restrict = ui::IsChecked(restrict_);
  // A number typed past the arrows' range is clamped to it rather than dropped.
  o.logoptions.K = LogSizeFromText(ui::WindowText(k_), o.logoptions.K);
  o.updatechk = ui::IsChecked(updatechk_);
  o.proxy.UseProxy = ui::IsChecked(useproxy_);
  o.proxy.UseDefault = ui::IsChecked(usedefault_);
  o.proxy.proxyaddress = ui::WindowText(address_);
  o.proxy.proxyport = ui::WindowText(port_);
  // Only the flags are set here; the window is destroyed by ShowModal after its loop has ended.
  ok_ = true;
  done_ = true;
}

// Also reached through WM_CLOSE. ok_ stays false, which tells the caller that nothing was
// accepted.
void Toptionsform::cancelbtnClick() {
  main_.LoadOptions();
  done_ = true;
}

// Acts on the registry at once after the question, so a later Cancel does not bring the places
// back.
void Toptionsform::resetbtnClick() {
  if (!main_.dialogs().Confirm("Reset Saved Window Positions and Sizes",
                               "This action cannot cause any harm however it will take effect "
                               "immediately, are you sure you want to do this?"))
    return;
  platform::Registry& reg = platform::SystemRegistry();
  for (const char* key : kPlacementKeys) reg.DeleteKey(platform::kRegCurrentUser, key);
  MessageBeep(0);
}

// The new type goes to the end of the private copy, and the whole list is then shown afresh to
// keep rows and entries in step.
void Toptionsform::addbtnClick() {
  std::string text;
  Tfiletypeform dlg;
  if (dlg.ShowModal(hwnd(), "Add file type", main_.dialogs(), &text)) {
    ignore_.push_back(text);
    FillIgnoreList();
  }
}

void Toptionsform::editbtnClick() {
  auto sel = int(SendMessageA(ignorelist_, LB_GETCURSEL, 0, 0));
  // With nothing selected LB_GETCURSEL gives LB_ERR, which is -1, and the click does nothing.
  if (sel < 0 || sel >= int(ignore_.size())) return;
  std::string text = ignore_[size_t(sel)];
  Tfiletypeform dlg;
  if (dlg.ShowModal(hwnd(), "Edit file type", main_.dialogs(), &text)) {
    ignore_[size_t(sel)] = text;
    FillIgnoreList();
    // Refilling lost the selection; it is put back on the same row, which still holds the edited
    // entry.
    SendMessageA(ignorelist_, LB_SETCURSEL, WPARAM(sel), 0);
  }
}

void Toptionsform::removebtnClick() {
  auto sel = int(SendMessageA(ignorelist_, LB_GETCURSEL, 0, 0));
  if (sel < 0 || sel >= int(ignore_.size())) return;
  // Later entries move up by one, so the list must be refilled before a row number is used again.
  ignore_.erase(ignore_.begin() + sel);
  FillIgnoreList();
}

void Toptionsform::logbrowsebtnClick() {
  std::string file = ui::WindowText(logfile_);
  // The filter is a list of caption and pattern pairs, each ended by a zero; the literal's own
  // final zero adds the second one that closes the list. OFN_PATHMUSTEXIST asks only that the
  // folder exists, so a log file still to be created can be named.
  if (ui::BrowseForFile(hwnd(), true,
                        "Log files (*.txt;*.log)\0*.txt;*.log\0All files (*.*)\0*.*\0",
                        "Select File/Path", OFN_PATHMUSTEXIST, &file)) {
    SetWindowTextA(logfile_, file.c_str());
  }
}

// Ticking the box replaces address and port with the record's defaults. Unticking leaves that text
// in place and lets it be edited.
void Toptionsform::usedefaultClick() {
  if (ui::IsChecked(usedefault_)) {
    const tarnex::proxyrec& p = main_.state().options.proxy;
    SetWindowTextA(address_, p.defaultaddress.c_str());
    SetWindowTextA(port_, p.defaultport.c_str());
  }
  UpdateDependencies();
}

LRESULT Toptionsform::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      if (nm->hwndFrom == tabs_ && nm->code == TCN_SELCHANGE)
        ShowPage(int(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0)));
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          okbtnClick();
          break;
        case IDCANCEL:
          cancelbtnClick();
          break;
        case kIdOptResetPlacements:
          resetbtnClick();
          break;
        case kIdOptIgnoreAdd:
          addbtnClick();
          break;
        case kIdOptIgnoreEdit:
          editbtnClick();
          break;
        case kIdOptIgnoreRemove:
          removebtnClick();
          break;
        case kIdOptLogBrowse:
          logbrowsebtnClick();
          break;
        case kIdOptUseDefault:
          usedefaultClick();
          break;
        // These boxes only change what is enabled; their values are stored by Ok.
        case kIdOptLog:
        case kIdOptRestrict:
        case kIdOptUseProxy:
          UpdateDependencies();
          break;
      }
      return 0;
    case WM_CLOSE:
      cancelbtnClick();
      return 0;
    case WM_CTLCOLORSTATIC:
      // Labels and check boxes on a page are painted in the tab body's colour, not as strips of
      // the form's own colour (the body may be drawn in another colour than the form's face).
      if (OnPage(reinterpret_cast<HWND>(lp))) {
        // Must come before tabbody_ is used, because the first call makes the brush. The text
        // background and the returned brush need the same colour, or the text would stand in a
        // strip of its own. The brush stays owned by the form, since Windows does not delete it
        // after the message.
        const COLORREF colour = TabBodyColour();
        SetBkColor(reinterpret_cast<HDC>(wp), colour);
        return reinterpret_cast<LRESULT>(tabbody_.get());
      }
      break;
  }
  return DefaultProc(msg, wp, lp);
}
