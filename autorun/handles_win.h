// Owners of the Win32 handles the launcher uses: each is released once, on destruction or reset.
#pragma once
#include <windows.h>

#include <utility>

namespace cdstart {

// H{} stands for "nothing owned" and is not passed to Traits::Close. INVALID_HANDLE_VALUE is not
// H{}, so it would count as an owned handle.
template <typename H, typename Traits>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H h) : h_(h) {}
  UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, H{})) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    // The source is emptied as its handle is taken, so the two objects never both close it.
    if (this != &o) reset(std::exchange(o.h_, H{}));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  H get() const { return h_; }
  explicit operator bool() const { return h_ != H{}; }
  // Closes the old handle before storing the new one; passing the handle already held would leave
  // a closed handle stored.
  void reset(H h = H{}) {
    if (h_ != H{}) Traits::Close(h_);
    h_ = h;
  }

 private:
  H h_{};
};

struct GdiTraits {
  static void Close(HGDIOBJ h) { DeleteObject(h); }
};
struct KeyTraits {
  static void Close(HKEY h) { RegCloseKey(h); }
};
struct KernelTraits {
  static void Close(HANDLE h) { CloseHandle(h); }
};
// For contexts made by CreateCompatibleDC, which end with DeleteDC; those from GetDC need
// ReleaseDC and belong in WindowDc.
struct MemoryDcTraits {
  static void Close(HDC h) { DeleteDC(h); }
};

template <typename T>
using GdiHandle = UniqueHandle<T, GdiTraits>;
using RegKey = UniqueHandle<HKEY, KeyTraits>;
using KernelHandle = UniqueHandle<HANDLE, KernelTraits>;
using MemoryDc = UniqueHandle<HDC, MemoryDcTraits>;

// A window's device context, released on destruction.
class WindowDc {
 public:
  // A null window gives the context of the whole screen. The window is kept because ReleaseDC
  // needs it again.
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a context and puts the previous one back on destruction.
class Selection {
 public:
  // SelectObject returns null on failure, and the destructor then restores nothing. GDI objects
  // must not be deleted while selected, so a Selection has to end before its object and its
  // context do.
  Selection(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~Selection() {
    if (old_) SelectObject(dc_, old_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A COM interface pointer, released on destruction.
template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For calls that return an interface through a void**: the old pointer is released first, and
  // the reference written there is then owned here without a further AddRef.
  void** out() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  I* p_ = nullptr;
};

}  // namespace cdstart
