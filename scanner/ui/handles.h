// Owners of the window layer's handles, on the platform layer's owner template.
#pragma once
#include <windows.h>

#include "platform/win_handles.h"

namespace ui {

using platform::UniqueHandle;

struct GdiTraits {
  static HGDIOBJ Invalid() { return nullptr; }
  static void Close(HGDIOBJ h) { DeleteObject(h); }
};
struct MenuTraits {
  static HMENU Invalid() { return nullptr; }
  static void Close(HMENU h) { DestroyMenu(h); }
};

using GdiObject = UniqueHandle<HGDIOBJ, GdiTraits>;
using MenuHandle = UniqueHandle<HMENU, MenuTraits>;
using platform::KernelHandle;
using platform::RegKey;

}  // namespace ui
