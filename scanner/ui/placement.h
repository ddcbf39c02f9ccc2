// Keeps a window's position, size and state in the registry under HKEY_CURRENT_USER
// "\software\kelvane development\tarnex\<name>": text values "Left", "Top", "Width", "Height"
// and "WindowState" (0 normal, 1 minimised, 2 maximised).
#pragma once
#include <windows.h>

#include <string>

namespace ui {

extern const char kPlacementRoot[];  // "software\kelvane development\tarnex"

class PlacementKeeper {
 public:
  // allow_min_max: whether a saved maximised or minimised state is restored.
  PlacementKeeper(std::string name, bool allow_min_max)
      : name_(std::move(name)), allow_min_max_(allow_min_max) {}
  // Moves the window to the saved place; returns the show command to use (SW_SHOWNORMAL when
  // nothing was saved). `restored`, when given, tells whether a saved place was found.
  int Restore(HWND hwnd, bool* restored = nullptr) const;
  void Save(HWND hwnd) const;

 private:
  std::string KeyPath() const;
  std::string name_;
  bool allow_min_max_;
};

}  // namespace ui
