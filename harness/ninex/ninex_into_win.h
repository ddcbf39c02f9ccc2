// Turns the Windows 9x personality on in another program under test, from the test program that
// started it: a window hook on the program's thread loads the personality library there (as the
// beep watcher is loaded), and the library stays. Nothing happens unless the personality is on in
// the test program itself (the system reports Windows 9x). False when it should be on in the
// program and is not.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

namespace harness {

inline bool NinexLoadedIn(DWORD pid) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snap == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32 entry;
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Module32First(snap, &entry); more && !found; more = Module32Next(snap, &entry))
    found = lstrcmpiA(entry.szModule, "ninex_personality.dll") == 0;
  CloseHandle(snap);
  return found;
}

inline bool NinexInto(HWND window) {
  HMODULE personality = GetModuleHandleA("ninex_personality.dll");
  if (!personality) return true;
  using ActiveFn = int (*)();
  const auto active = reinterpret_cast<ActiveFn>(
      reinterpret_cast<void*>(GetProcAddress(personality, "NinexActive")));
  FARPROC hook_proc = GetProcAddress(personality, "NinexHook");
  if (!active || !hook_proc) return false;
  if (!active()) return true;
  HHOOK hook = SetWindowsHookExA(
      WH_CALLWNDPROC, reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(hook_proc)),
      personality, GetWindowThreadProcessId(window, nullptr));
  if (!hook) return false;
  SendMessageA(window, WM_NULL, 0, 0);  // runs the hook there before this returns
  UnhookWindowsHookEx(hook);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return NinexLoadedIn(pid);
}

}  // namespace harness
