// A stand-in for a running trojan program, for the memory scan tests. Built twice:
//   STANDIN_WINDOW=1  opens a hidden top-level window and ends when it is asked to close
//   STANDIN_WINDOW=0  has no window and ignores every request; it ends only when killed
// Both set the named event given as their argument once they are ready, and end on their own
// after a minute so that nothing outlives a failed test.
#include <windows.h>

namespace {

LRESULT CALLBACK StandinProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY || msg == WM_TIMER) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

void SignalReady(const char* event_name) {
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, event_name);
  if (ready) {
    SetEvent(ready);
    CloseHandle(ready);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdline, int) {
#if STANDIN_WINDOW
  WNDCLASSA wc = {};
  wc.lpfnWndProc = StandinProc;
  wc.hInstance = instance;
  wc.lpszClassName = "TarnexStandin";
  RegisterClassA(&wc);
  HWND wnd = CreateWindowA("TarnexStandin", "Stand-in trojan", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                           nullptr, nullptr, instance, nullptr);
  if (!wnd) return 2;
  SetTimer(wnd, 1, 60000, nullptr);
  SignalReady(cmdline);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
#else
  (void)instance;
  (void)StandinProc;
  SignalReady(cmdline);
  Sleep(60000);
  return 0;
#endif
}
