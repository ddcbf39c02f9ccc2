// Turns the Windows 9x personality on in another program under test, from the test program that
// started it: a window hook on the program's thread loads the personality library there (as the
// beep watcher is loaded), and the library stays. Nothing happens unless the personality is on in
// the test program itself (the system reports Windows 9x).
#pragma once

#include <windows.h>

namespace harness {

inline void NinexInto(HWND window) {
  HMODULE personality = GetModuleHandleA("ninex_personality.dll");
  if (!personality) return;
  using ActiveFn = int (*)();
  const auto active = reinterpret_cast<ActiveFn>(
      reinterpret_cast<void*>(GetProcAddress(personality, "NinexActive")));
  FARPROC hook_proc = GetProcAddress(personality, "NinexHook");
  if (!active || !active() || !hook_proc) return;
  HHOOK hook = SetWindowsHookExA(
      WH_CALLWNDPROC, reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(hook_proc)),
      personality, GetWindowThreadProcessId(window, nullptr));
  if (!hook) return;
  SendMessageA(window, WM_NULL, 0, 0);  // runs the hook there before this returns
  UnhookWindowsHookEx(hook);
}

}  // namespace harness
