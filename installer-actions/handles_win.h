// Owners of the handles the actions open: installer, registry, service and kernel handles, COM
// references and COM on the thread. Each closes its handle once, on destruction or reset, so
// every failure path releases them.
#pragma once

#include <windows.h>
// windows.h first: the installer headers need its types.
#include <msi.h>
#include <msiquery.h>
#include <objbase.h>

#include <memory>
#include <utility>

namespace ksvmsi {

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
  H* receive() {
    reset();
    return &h_;
  }
  explicit operator bool() const { return h_ != H{}; }
  void reset(H h = H{}) {
    if (h_ != H{}) Traits::Close(h_);
    h_ = h;
  }
  H release() { return std::exchange(h_, H{}); }

 private:
  H h_{};
};

struct MsiTraits {
  static void Close(MSIHANDLE h) { MsiCloseHandle(h); }
};
struct KeyTraits {
  static void Close(HKEY h) { RegCloseKey(h); }
};
struct ServiceTraits {
  static void Close(SC_HANDLE h) { CloseServiceHandle(h); }
};
struct KernelTraits {
  static void Close(HANDLE h) { CloseHandle(h); }
};

using MsiHandle = UniqueHandle<MSIHANDLE, MsiTraits>;
using RegKey = UniqueHandle<HKEY, KeyTraits>;
using ServiceHandle = UniqueHandle<SC_HANDLE, ServiceTraits>;
using KernelHandle = UniqueHandle<HANDLE, KernelTraits>;

// A view that is closed (MsiViewClose) before its handle is released.
class OpenView {
 public:
  OpenView() = default;
  OpenView(const OpenView&) = delete;
  OpenView& operator=(const OpenView&) = delete;
  ~OpenView() {
    if (view_) MsiViewClose(view_.get());
  }
  MsiHandle& handle() { return view_; }
  MSIHANDLE get() const { return view_.get(); }

 private:
  MsiHandle view_;
};

template <typename T>
struct ComRelease {
  void operator()(T* object) const { object->Release(); }
};
// One reference to a COM object, released on every way out.
template <typename T>
using ComRef = std::unique_ptr<T, ComRelease<T>>;

// COM for the action's thread, apartment model, undone when the scope ends if it was started.
class ComScope {
 public:
  ComScope() : hr_(CoInitialize(nullptr)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  HRESULT hr() const { return hr_; }
  bool ok() const { return SUCCEEDED(hr_); }

 private:
  HRESULT hr_;
};

}  // namespace ksvmsi
