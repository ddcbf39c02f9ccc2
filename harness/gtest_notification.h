// Forced ahead of googletest's headers in the Windows builds (cmake/SuiteTesting.cmake). Those
// builds use the compiler's win32 thread model, whose C++ library has no std::mutex; googletest's
// only use of it is the Notification class of its own thread tests, which it leaves out when the
// build provides one (its documented GTEST_HAS_NOTIFICATION_ switch). This one spins: no test of
// ours waits on it.
#pragma once
#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { notified_.store(true, std::memory_order_release); }
  void WaitForNotification() {
    while (!notified_.load(std::memory_order_acquire)) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
