/*
 * Shows a modal box with a picture, two centred labels and a button. ShowModal creates the window,
 * waits in RunModal and then destroys it. HandleMessage ends the wait by setting done_, whose
 * address RunModal was given.
 */
#include "about_box.h"

#include "form_ids.h"
#include "product_picture.h"
#include "ui/controls.h"
#include "ui/modal.h"

namespace {
constexpr int kClientW = 320, kClientH = 220, kPictureH = 120;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
}  // namespace

void Taboutbox::ShowModal(HWND owner) {
  SIZE outer = ui::OuterSize(kClientW, kClientH, kStyle, WS_EX_DLGMODALFRAME, false);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_ABOUT_CLASS, "About Tarnex", kStyle,
                          WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, at.x, at.y, outer.cx, outer.cy,
                          owner))
    return;
  ui::MakeLabel(hwnd(), "Tarnex 3.1 BUILD 3145", 12, kPictureH + 10, kClientW - 24, 16, 0,
                SS_CENTER);
  ui::MakeLabel(hwnd(), "Kelvane Development", 12, kPictureH + 30, kClientW - 24, 16, 0, SS_CENTER);
  // Centred by whole-number division: (320 - 75) / 2 puts the left edge at 122. The top is at 184,
  // below the picture and both labels.
  ui::MakeControl(hwnd(), "BUTTON", "Ok", WS_TABSTOP | BS_DEFPUSHBUTTON, (kClientW - 75) / 2,
                  kClientH - 36, 75, 25, IDOK);
  ui::RunModal(hwnd(), owner, &done_);
  DestroyWindow(hwnd());
}

LRESULT Taboutbox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
      HDC dc = BeginPaint(hwnd(), &ps);
      PaintProductPicture(dc, RECT{0, 0, kClientW, kPictureH});
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) done_ = true;
      return 0;
    case WM_CLOSE:
      done_ = true;
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}
