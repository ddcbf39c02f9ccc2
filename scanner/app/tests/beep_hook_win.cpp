// A test stand-in loaded into tarnex.exe by a window hook: on its first call it puts itself in
// the program's import table in place of MessageBeep, so that every beep the program sounds is
// counted on the semaphore "TarnexTestBeep" and then passed on to the system's MessageBeep.
#include <windows.h>

namespace {

using BeepFn = BOOL(WINAPI*)(UINT);
BeepFn real_beep = nullptr;

BOOL WINAPI CountedBeep(UINT type) {
  if (HANDLE s = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, "TarnexTestBeep")) {
    ReleaseSemaphore(s, 1, nullptr);
    CloseHandle(s);
  }
  return real_beep ? real_beep(type) : FALSE;
}

template <class T>
T* At(BYTE* base, DWORD rva) {
  return reinterpret_cast<T*>(base + rva);
}

void WatchBeeps() {
  // The table keeps pointing here after the hook is gone: the library stays loaded.
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(&CountedBeep), &self);
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  auto* nt = At<IMAGE_NT_HEADERS>(base, DWORD(reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew));
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* imp = At<IMAGE_IMPORT_DESCRIPTOR>(base, dir.VirtualAddress); imp->Name; ++imp) {
    if (lstrcmpiA(At<char>(base, imp->Name), "user32.dll") != 0) continue;
    auto* names = At<IMAGE_THUNK_DATA>(
        base, imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk);
    auto* slots = At<IMAGE_THUNK_DATA>(base, imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = At<IMAGE_IMPORT_BY_NAME>(base, DWORD(names->u1.AddressOfData));
      if (lstrcmpA(reinterpret_cast<const char*>(by_name->Name), "MessageBeep") != 0) continue;
      DWORD old = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
        return;
      real_beep = reinterpret_cast<BeepFn>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&CountedBeep);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK BeepWatchHook(int code, WPARAM wp, LPARAM lp) {
  static bool watching = false;
  if (!watching) {
    watching = true;
    WatchBeeps();
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}
