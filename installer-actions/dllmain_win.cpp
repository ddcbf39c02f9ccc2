/*
 * Remembers the module at process attach, before LoadText needs it.
 */
#include "exports.h"
#include "frame_win.h"

extern "C" BOOL __stdcall DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ksvmsi::SetModule(instance);
  return TRUE;
}
