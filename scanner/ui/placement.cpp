/*
 * Saves a window's place as decimal text in the registry and puts it back. Save and Restore meet
 * only in the key named by KeyPath and in the value names, so a change to either must be made on
 * both sides. Restore moves the window but does not show it; the caller passes the result to
 * ShowWindow.
 */
#include "ui/placement.h"

#include <cstdlib>

#include "ui/handles.h"

namespace ui {

const char kPlacementRoot[] = "software\\kelvane development\\tarnex";

namespace {

// On failure *out is left alone, so a caller's default survives. Digits followed by other text
// still count: "12px" reads as 12.
bool ReadInt(HKEY key, const char* name, long* out) {
  char buf[32] = "";
  // One byte is held back for the terminator, since registry text may be stored without one.
  DWORD size = sizeof buf - 1, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  buf[size < sizeof buf ? size : sizeof buf - 1] = '\0';
  char* end = nullptr;
  long v = std::strtol(buf, &end, 10);
  if (end == buf) return false;
  *out = v;
  return true;
}

void WriteInt(HKEY key, const char* name, long v) {
  std::string s = std::to_string(v);
  // The size of a REG_SZ value includes its terminator.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                 DWORD(s.size() + 1));
}

}  // namespace

std::string PlacementKeeper::KeyPath() const {
  return std::string(kPlacementRoot) + "\\" + name_;
}

int PlacementKeeper::Restore(HWND hwnd, bool* restored) const {
  if (restored) *restored = false;
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath().c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS)
    return SW_SHOWNORMAL;
  RegKey key(raw);
  long left, top, width, height, state = 0;
  // All four numbers are needed before anything moves; a missing WindowState just means normal.
  if (!ReadInt(key.get(), "Left", &left) || !ReadInt(key.get(), "Top", &top) ||
      !ReadInt(key.get(), "Width", &width) || !ReadInt(key.get(), "Height", &height))
    return SW_SHOWNORMAL;
  ReadInt(key.get(), "WindowState", &state);
  MoveWindow(hwnd, int(left), int(top), int(width), int(height), FALSE);
  if (restored) *restored = true;
  if (allow_min_max_ && state == 2) return SW_SHOWMAXIMIZED;
  if (allow_min_max_ && state == 1) return SW_SHOWMINIMIZED;
  return SW_SHOWNORMAL;
}

void PlacementKeeper::Save(HWND hwnd) const {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!GetWindowPlacement(hwnd, &wp)) return;
  HKEY raw = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &raw,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegKey key(raw);
  // The normal (restored) rectangle, so that a maximised window comes back at its old size.
  const RECT& r = wp.rcNormalPosition;
  WriteInt(key.get(), "Left", r.left);
  WriteInt(key.get(), "Top", r.top);
  WriteInt(key.get(), "Width", r.right - r.left);
  WriteInt(key.get(), "Height", r.bottom - r.top);
  long state = wp.showCmd == SW_SHOWMAXIMIZED ? 2 : (wp.showCmd == SW_SHOWMINIMIZED ? 1 : 0);
  WriteInt(key.get(), "WindowState", state);
}

}  // namespace ui
