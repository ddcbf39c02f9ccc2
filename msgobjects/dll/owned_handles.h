// Owners of the system handles the library and its viewer open, and of COM references: each is
// closed on every way out of its scope, a failure thrown between opening and closing included.
#pragma once

#include <windows.h>

#include <utility>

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

// One reference to a COM object, released on every exit.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  // Fills an empty reference through a call that hands one out through a void**; a failed call
  // leaves it empty.
  template <class Call>
  bool Fill(Call call) {
    if (SUCCEEDED(call(reinterpret_cast<void**>(&p_)))) return true;
    p_ = nullptr;
    return false;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace zlmsg
