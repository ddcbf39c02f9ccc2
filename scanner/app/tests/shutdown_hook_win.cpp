// A test stand-in loaded into tarnex.exe by a window hook: once the shutdown window's progress
// bar (its last control) has painted, it tells the test ("TarnexTestShutdownShown") and holds the
// program there until the test has looked ("TarnexTestShutdownRelease"), still answering the
// messages the test sends. So the test sees the window whatever the machine's speed.
#include <windows.h>

#include "../form_ids.h"

namespace {

bool IsShutdownBar(HWND hwnd) {
  char cls[64] = "";
  HWND parent = GetParent(hwnd);
  return parent && GetClassNameA(parent, cls, sizeof cls) &&
         lstrcmpA(cls, TARNEX_SHUTDOWN_CLASS) == 0 && GetDlgCtrlID(hwnd) == kIdShutdownProgress;
}

void HoldUntilReleased() {
  HANDLE shown = OpenEventA(EVENT_MODIFY_STATE, FALSE, "TarnexTestShutdownShown");
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, "TarnexTestShutdownRelease");
  if (shown && release) {
    SetEvent(shown);
    while (MsgWaitForMultipleObjects(1, &release, FALSE, 20000, QS_SENDMESSAGE) ==
           WAIT_OBJECT_0 + 1) {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // runs sent messages
    }
  }
  if (shown) CloseHandle(shown);
  if (release) CloseHandle(release);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ShutdownShownHook(int code, WPARAM wp,
                                                                    LPARAM lp) {
  if (code == HC_ACTION) {
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lp);
    static bool held = false;
    if (!held && m->message == WM_PAINT && IsShutdownBar(m->hwnd)) {
      held = true;
      HoldUntilReleased();
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}
