/*
 * Shows start-up progress in a fixed 360 by 200 popup: the product picture is painted in the top
 * 148 rows, and a label and progress bar are child controls below it.
 */
#include "splash_form.h"

#include "form_ids.h"
#include "product_picture.h"

namespace {
constexpr int kWidth = 360, kHeight = 200, kPictureHeight = 148;
}

bool Tsplashform::Create(HWND owner) {
  POINT at = ui::CentredOnScreen(kWidth, kHeight);
  if (!CreateWindowObject(TARNEX_SPLASH_CLASS, "Tarnex 3.1", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW,
                          at.x, at.y, kWidth, kHeight, owner, nullptr,
                          LoadCursor(nullptr, IDC_WAIT)))
    return false;
  status_ = ui::MakeLabel(hwnd(), "", 8, kPictureHeight + 6, kWidth - 18, 16, kIdSplashStatus,
                          SS_LEFTNOWORDWRAP);
  progress_.Create(hwnd(), 8, kHeight - 22, kWidth - 18, 12, kIdSplashProgress);
  return true;
}

void Tsplashform::Show() {
  ShowWindow(hwnd(), SW_SHOW);
  UpdateWindow(hwnd());
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void Tsplashform::SetStatusText(const std::string& text) {
  SetWindowTextA(status_, text.c_str());
  // Repaints the label at once, so the text shows even while start-up work keeps the message loop
  // from running.
  UpdateWindow(status_);
}

LRESULT Tsplashform::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd(), &ps);
    RECT r{0, 0, kWidth, kPictureHeight};
    PaintProductPicture(dc, r);
    // BeginPaint and EndPaint validate the update region; without them Windows would keep sending
    // WM_PAINT.
    EndPaint(hwnd(), &ps);
    return 0;
  }
  return DefaultProc(msg, wp, lp);
}
