// A thread and a lock on the Win32 API for the Windows test programs. The Windows builds use the
// compiler's win32 thread model, whose runtime needs nothing Windows 98 lacks; its C++ library
// has no std::thread or std::mutex, so test code that runs a second thread uses these.
//
//   harness::Thread t([&] { ... });   // starts at once
//   t.join();                          // also done by the destructor, never left running
//   harness::Mutex m;  std::lock_guard<harness::Mutex> hold(m);
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <utility>

namespace harness {

class Thread {
 public:
  Thread() = default;
  explicit Thread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    handle_ = CreateThread(nullptr, 0, &Thread::Start, owned.get(), 0, nullptr);
    if (handle_) owned.release();  // the thread owns it now
  }
  Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      join();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }

  bool joinable() const { return handle_ != nullptr; }
  void join() {
    if (!handle_) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  static DWORD WINAPI Start(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return 0;
  }
  HANDLE handle_ = nullptr;
};

class Mutex {
 public:
  Mutex() { InitializeCriticalSection(&section_); }
  ~Mutex() { DeleteCriticalSection(&section_); }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock() { EnterCriticalSection(&section_); }
  void unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

}  // namespace harness
