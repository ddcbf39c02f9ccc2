#include "shutdown_form.h"

#include "form_ids.h"

namespace {
constexpr int kWidth = 320, kHeight = 56;
}

bool Tshutdownform::Create(HWND owner) {
  POINT at = ui::CentredOnScreen(kWidth, kHeight);
  if (!CreateWindowObject(TARNEX_SHUTDOWN_CLASS, "", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW, at.x,
                          at.y, kWidth, kHeight, owner))
    return false;
  ui::MakeLabel(hwnd(), "Performing logfile maintenence... one moment please", 8, 8, kWidth - 18,
                16, kIdShutdownText, SS_CENTER);
  progress_.Create(hwnd(), 8, 30, kWidth - 18, 14, kIdShutdownProgress);
  return true;
}

void Tshutdownform::Show() {
  ShowWindow(hwnd(), SW_SHOW);
  UpdateWindow(hwnd());
}
