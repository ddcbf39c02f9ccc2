/*
 * Shows gathered text in a read-only memo with an Ok button and waits until the window is
 * dismissed. Create has to succeed first and lines are added after it, because it empties text_;
 * AddLine only gathers, and ShowModal fills the memo and runs the modal loop. ShowModal hands
 * done_ to that loop by address, and HandleMessage sets it.
 */
#include "preview_form.h"

#include "support_ids.h"
#include "ui/controls.h"
#include "ui/modal.h"

namespace {
constexpr int kClientW = 464, kClientH = 408, kPanelH = 361;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
}  // namespace

Tpreview::Tpreview() = default;

Tpreview::~Tpreview() {
  if (font_) DeleteObject(font_);
}

bool Tpreview::Create(HWND owner) {
  SIZE outer = ui::OuterSize(kClientW, kClientH, kStyle, WS_EX_DLGMODALFRAME, false);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_PREVIEW_CLASS, "Email Preview", kStyle,
                          WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, at.x, at.y, outer.cx, outer.cy,
                          owner))
    return false;
  // The window's font is "System" bold.
  font_ = CreateFontA(-13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "System");
  Memo1_ = ui::MakeControl(hwnd(), "EDIT", "",
                           ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, 0,
                           0, kClientW, kPanelH, kIdPreviewMemo, WS_EX_CLIENTEDGE);
  if (font_) SendMessageA(Memo1_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The 75 wide button is centred in the 464 wide client area: (464 - 75) / 2 = 194.5, taken as
  // 195. Its top at 371 leaves 10 below the memo, which ends at 361.
  HWND ok = ui::MakeControl(hwnd(), "BUTTON", "&Ok", WS_TABSTOP | BS_DEFPUSHBUTTON, 195, 371, 75,
                            25, IDOK);
  if (font_) SendMessageA(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  text_.clear();
  SetWindowTextA(Memo1_, "");
  return true;
}

// The lines are gathered and the memo gets its text once, when the window shows: setting the
// whole text for every line takes time in the square of the message.
void Tpreview::AddLine(const std::string& text) {
  text_ += text + "\r\n";
}

void Tpreview::ShowModal(HWND owner) {
  SetWindowTextA(Memo1_, text_.c_str());
  SetFocus(GetDlgItem(hwnd(), IDOK));
  ui::RunModal(hwnd(), owner, &done_);
  DestroyWindow(hwnd());
}

LRESULT Tpreview::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) done_ = true;
      return 0;
    // Returning 0 keeps the default handling from destroying the window here; ShowModal destroys
    // it after the loop.
    case WM_CLOSE:
      done_ = true;
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}
