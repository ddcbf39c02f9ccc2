// Owners of Win32 handles: each closes its handle once, on destruction or reset.
#pragma once
#include <windows.h>

#include <utility>

namespace ui {

// Holds one handle and passes it to Traits::Close when it is replaced or the owner dies; the
// traits choose the closing call. Moving empties the source, and copying is barred, so two owners
// do not close the same handle. release() gives the handle up without closing it, leaving that to
// the caller.
template <typename H, typename Traits>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H h) : h_(h) {}
  UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, H{})) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, H{}));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  H get() const { return h_; }
  // Only H{} counts as empty; INVALID_HANDLE_VALUE would count as a held handle.
  explicit operator bool() const { return h_ != H{}; }
  void reset(H h = H{}) {
    if (h_ != H{}) Traits::Close(h_);
    h_ = h;
  }
  H release() { return std::exchange(h_, H{}); }

 private:
  H h_{};
};

struct GdiTraits {
  static void Close(HGDIOBJ h) { DeleteObject(h); }
};
struct KeyTraits {
  static void Close(HKEY h) { RegCloseKey(h); }
};
struct MenuTraits {
  static void Close(HMENU h) { DestroyMenu(h); }
};
struct KernelTraits {
  static void Close(HANDLE h) { CloseHandle(h); }
};

using GdiObject = UniqueHandle<HGDIOBJ, GdiTraits>;
using RegKey = UniqueHandle<HKEY, KeyTraits>;
using MenuHandle = UniqueHandle<HMENU, MenuTraits>;
using KernelHandle = UniqueHandle<HANDLE, KernelTraits>;

}  // namespace ui
