#include "shutdown_form.h"

#include "form_ids.h"

namespace {
constexpr int kWidth = 320, kHeight = 56;
}

bool Tshutdownform::Create(HWND owner) {
  static const char kText[] = "Performing logfile maintenence... one moment please";
  POINT at = ui::CentredOnScreen(kWidth, kHeight);
  if (!CreateWindowObject(TARNEX_SHUTDOWN_CLASS, "", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW, at.x,
                          at.y, kWidth, kHeight, owner))
    return false;
  HWND label = ui::MakeLabel(hwnd(), kText, 8, 8, kWidth - 18, 16, kIdShutdownText,
                             SS_CENTER | SS_NOPREFIX);
  // The line is sized to its text in the font it is drawn with, so that it never wraps under
  // the progress bar; the window widens with it.
  int width = kWidth;
  if (HDC dc = GetDC(label)) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    if (GetTextExtentPoint32A(dc, kText, lstrlenA(kText), &size) && size.cx + 26 > width)
      width = size.cx + 26;
    SelectObject(dc, old);
    ReleaseDC(label, dc);
  }
  if (width != kWidth) {
    at = ui::CentredOnScreen(width, kHeight);
    SetWindowPos(hwnd(), nullptr, at.x, at.y, width, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(label, nullptr, 8, 8, width - 18, 16, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  progress_.Create(hwnd(), 8, 30, width - 18, 14, kIdShutdownProgress);
  return true;
}

void Tshutdownform::Show() {
  ShowWindow(hwnd(), SW_SHOW);
  UpdateWindow(hwnd());
}
