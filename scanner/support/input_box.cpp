/*
 * Builds a small modal window by hand, waits for an answer and returns it. The message handler
 * only records the outcome in done_, ok_ and text_; InputBox passes done_ to the modal loop and
 * destroys the window after the loop returns. A window that cannot be created gives the default
 * text, just as a cancelled one does.
 */
#include "input_box.h"

#include "support_ids.h"
#include "ui/controls.h"
#include "ui/modal.h"

namespace {
constexpr int kClientW = 380, kClientH = 110;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
}  // namespace

std::string Tinputbox::InputBox(HWND owner, const std::string& caption, const std::string& prompt,
                                const std::string& default_text) {
  SIZE outer = ui::OuterSize(kClientW, kClientH, kStyle, WS_EX_DLGMODALFRAME, false);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_INPUTBOX_CLASS, caption.c_str(), kStyle,
                          WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, at.x, at.y, outer.cx, outer.cy,
                          owner))
    return default_text;
  ui::MakeLabel(hwnd(), prompt.c_str(), 10, 8, kClientW - 20, 30, kIdInputPrompt);
  edit_ = ui::MakeEdit(hwnd(), default_text.c_str(), 10, 42, kClientW - 20, 21, kIdInputText);
  ui::MakeControl(hwnd(), "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, kClientW - 170, 76, 75, 25,
                  IDOK);
  ui::MakeButton(hwnd(), "Cancel", kClientW - 87, 76, 75, 25, IDCANCEL);
  SetFocus(edit_);
  ui::RunModal(hwnd(), owner, &done_);
  DestroyWindow(hwnd());
  return ok_ ? text_ : default_text;
}

LRESULT Tinputbox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        // The text is copied while the edit still exists, because InputBox destroys the window
        // before it returns text_.
        text_ = ui::WindowText(edit_);
        ok_ = true;
        done_ = true;
      } else if (LOWORD(wp) == IDCANCEL) {
        done_ = true;
      }
      return 0;
    case WM_CLOSE:
      // Not passed on, since the Windows default for WM_CLOSE destroys the window, which InputBox
      // does itself.
      done_ = true;
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}
