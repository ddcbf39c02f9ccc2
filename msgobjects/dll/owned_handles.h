// Owners of the system handles the library opens: each is closed on every way out of its scope,
// a failure thrown between opening and closing included.
#pragma once

#include <windows.h>

namespace zlmsg {

template <typename H, typename Traits>
class Owned {
 public:
  explicit Owned(H h = Traits::None()) : h_(h) {}
  ~Owned() { Reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  H get() const { return h_; }
  bool valid() const { return h_ != Traits::None(); }
  // Closes now; false when closing failed (a write that did not reach the file).
  bool Reset() {
    bool ok = true;
    if (valid()) ok = Traits::Close(h_);
    h_ = Traits::None();
    return ok;
  }

 private:
  H h_;
};

struct FileTraits {
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Close(HANDLE h) { return CloseHandle(h) != FALSE; }
};
struct FindTraits {
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Close(HANDLE h) { return FindClose(h) != FALSE; }
};
struct MenuTraits {
  static HMENU None() { return nullptr; }
  static bool Close(HMENU h) { return DestroyMenu(h) != FALSE; }
};
struct KeyTraits {
  static HKEY None() { return nullptr; }
  static bool Close(HKEY h) { return RegCloseKey(h) == ERROR_SUCCESS; }
};

using OwnedFile = Owned<HANDLE, FileTraits>;
using OwnedFind = Owned<HANDLE, FindTraits>;
using OwnedMenu = Owned<HMENU, MenuTraits>;
using OwnedKey = Owned<HKEY, KeyTraits>;

}  // namespace zlmsg
