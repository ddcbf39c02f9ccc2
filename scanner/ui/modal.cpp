/*
 * Runs a nested message loop for a form, with its owner disabled until the loop ends.
 */
#include "ui/modal.h"

namespace ui {

void RunModal(HWND form, HWND owner, const bool* done) {
  bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  ShowWindow(form, SW_SHOW);
  SetForegroundWindow(form);
  MSG m;
  while (!*done && IsWindow(form)) {
    BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) {
      // The quit message was consumed here; posting it again lets the outer loop end too.
      if (got == 0) PostQuitMessage(int(m.wParam));
      break;
    }
    if (IsDialogMessageA(form, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (owner_was_enabled) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  if (IsWindow(form)) ShowWindow(form, SW_HIDE);
}

}  // namespace ui
