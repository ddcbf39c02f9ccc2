// Threads for the console tools: Thread, Mutex, CondVar and CoreCount() with the standard library's interface
// (std::lock_guard / std::unique_lock work with Mutex; CondVar waits on a std::unique_lock<Mutex>).
// On POSIX they are the standard types. The Windows builds use the compiler's win32 thread model
// (its runtime imports nothing Windows 98 lacks), whose C++ library has no std::thread, so there
// they are built on the Win32 API. The condition variable needs Windows Vista or later: the GUI
// program and the libraries run no threads of this kind.
#pragma once

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
using Thread = std::thread;
using Mutex = std::mutex;
using CondVar = std::condition_variable;
inline unsigned CoreCount() { return std::thread::hardware_concurrency(); }
}  // namespace platform

#else
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>  // std::unique_lock, std::lock_guard
#include <utility>

#if _WIN32_WINNT < 0x0600
// The builds target Windows versions before Vista; the console tools call these four directly.
extern "C" {
WINBASEAPI VOID WINAPI InitializeConditionVariable(PCONDITION_VARIABLE cv);
WINBASEAPI WINBOOL WINAPI SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION cs,
                                                   DWORD milliseconds);
WINBASEAPI VOID WINAPI WakeAllConditionVariable(PCONDITION_VARIABLE cv);
WINBASEAPI VOID WINAPI WakeConditionVariable(PCONDITION_VARIABLE cv);
}
#endif

namespace platform {

class Thread {
 public:
  Thread() = default;
  template <typename F>
  explicit Thread(F&& body) {
    auto owned = std::make_unique<std::function<void()>>(std::forward<F>(body));
    handle_ = ::CreateThread(nullptr, 0, &Thread::Start, owned.get(), 0, nullptr);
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
    ::WaitForSingleObject(handle_, INFINITE);
    ::CloseHandle(handle_);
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
  Mutex() { ::InitializeCriticalSection(&section_); }
  ~Mutex() { ::DeleteCriticalSection(&section_); }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock() { ::EnterCriticalSection(&section_); }
  void unlock() { ::LeaveCriticalSection(&section_); }
  CRITICAL_SECTION* native() { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

class CondVar {
 public:
  CondVar() { ::InitializeConditionVariable(&cv_); }
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;
  void notify_one() { ::WakeConditionVariable(&cv_); }
  void notify_all() { ::WakeAllConditionVariable(&cv_); }
  void wait(std::unique_lock<Mutex>& lock) {
    ::SleepConditionVariableCS(&cv_, lock.mutex()->native(), INFINITE);
  }
  template <typename Pred>
  void wait(std::unique_lock<Mutex>& lock, Pred ready) {
    while (!ready()) wait(lock);
  }

 private:
  CONDITION_VARIABLE cv_;
};

inline unsigned CoreCount() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

}  // namespace platform
#endif
