// The boundary of the callbacks that cabinet.dll, unrar.dll and unace.dll call: no exception may
// unwind through the library's frames (they know nothing of ours). A callback runs its work
// through Run, which keeps the first failure and answers the library with its "stop" value; once
// the library call has returned to us, Rethrow sends the failure on along our own frames.
//
//   CallbackGuard guard;
//   ... library calls Callback, which does: return guard.Run([&] { ...; return 1; }, -1);
//   library_close(h);
//   guard.Rethrow();
#pragma once

#include <exception>
#include <utility>

namespace tarnex {
namespace archive {

class CallbackGuard {
 public:
  template <typename F, typename R>
  R Run(F&& work, R stop) noexcept {
    if (error_) return stop;  // the library did not stop at once: keep refusing
    try {
      return std::forward<F>(work)();
    } catch (...) {
      error_ = std::current_exception();
      return stop;
    }
  }
  bool failed() const { return static_cast<bool>(error_); }
  // Throws the kept failure, if any, and forgets it.
  void Rethrow() {
    if (!error_) return;
    std::exception_ptr e = std::move(error_);
    error_ = nullptr;
    std::rethrow_exception(e);
  }

 private:
  std::exception_ptr error_;
};

}  // namespace archive
}  // namespace tarnex
