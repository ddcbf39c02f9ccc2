// Entry of tarnex.exe: create the main window (not shown; the start-up sequence shows it) and run
// the message loop.
#include <windows.h>
// The common controls need the base declarations first.
#include <commctrl.h>

#include "command_line.h"
#include "tarnex_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_TAB_CLASSES |
                                           ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);

  Ttarnexform form(ParseCommandLine(GetCommandLineA()));
  if (!form.Create()) return 1;
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (form.hwnd() && TranslateAcceleratorA(form.hwnd(), form.accelerators(), &m)) continue;
    // Escape presses the scan window's "&Stop" / "&Close" button.
    if (HWND scan = form.scanwindow(); scan && IsDialogMessageA(scan, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return form.exitcode();
}
