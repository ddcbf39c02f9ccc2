#include "file_workers.h"

#include <algorithm>
#include <cstring>

namespace tarnex {

// Sleeping and waking pair a store on one side with a load on the other (a worker counts itself
// idle and then looks for work, the scan's thread publishes work and then looks for idle workers;
// likewise for the slot the scan's thread waits for): with both in sequentially consistent order
// at least one side sees the other, so no wake-up is lost. Everything else is acquire / release.

FileWorkers::FileWorkers(int jobs, Report report)
    : report_(std::move(report)),
      ring_(new Slot[kSlots]),
      own_(std::make_unique<Fingerprinter>()) {
  const int workers = std::max(jobs, 1) - 1;
  for (int i = 0; i < workers; ++i) fingerprinters_.push_back(std::make_unique<Fingerprinter>());
  try {
    for (int i = 0; i < workers; ++i)
      threads_.emplace_back([this, i] { Work(*fingerprinters_[static_cast<size_t>(i)]); });
  } catch (...) {
    // Fewer threads than asked for still scan: the scan's thread takes what nobody else does.
  }
}

FileWorkers::~FileWorkers() {
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    quit_ = true;
  }
  work_ready_.notify_all();
  for (platform::Thread& t : threads_) t.join();
}

bool FileWorkers::Claim(uint64_t* n) {
  uint64_t t = taken_.load(std::memory_order_relaxed);
  // taken_ never passes tail_; the acquire of tail_ makes the slot's path visible.
  while (t != tail_.load(std::memory_order_acquire)) {
    if (taken_.compare_exchange_weak(t, t + 1, std::memory_order_relaxed)) {
      *n = t;
      return true;
    }
  }
  return false;
}

void FileWorkers::Examine(uint64_t n, Fingerprinter& fingerprinter) {
  // The slot is this thread's alone until it is marked done.
  Slot& slot = At(n);
  slot.error = 0;
  slot.result = fingerprinter.Fingerprint(slot.path, &slot.error);
  if (slot.result == FingerprintResult::kDone)
    std::memcpy(slot.fingerprint, fingerprinter.digestbuf(), kFingerprintLength);
  slot.done.store(true, std::memory_order_seq_cst);
  if (wake_at_.load(std::memory_order_seq_cst) == n) {
    std::lock_guard<platform::Mutex> lock(mutex_);
    slot_done_.notify_one();
  }
}

void FileWorkers::Work(Fingerprinter& fingerprinter) {
  uint64_t n = 0;
  for (;;) {
    if (Claim(&n)) {
      Examine(n, fingerprinter);
      continue;
    }
    std::unique_lock<platform::Mutex> lock(mutex_);
    idle_.fetch_add(1, std::memory_order_seq_cst);
    work_ready_.wait(lock, [this] {
      return quit_ || taken_.load(std::memory_order_seq_cst) != tail_.load(std::memory_order_seq_cst);
    });
    idle_.fetch_sub(1, std::memory_order_relaxed);
    if (quit_ && taken_.load() == tail_.load()) return;
  }
}

void FileWorkers::WakeWorker() {
  // The lock orders this wake after a worker's look for work that came before it.
  { std::lock_guard<platform::Mutex> lock(mutex_); }
  work_ready_.notify_one();
}

void FileWorkers::ReportFinished() {
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  while (head_ != tail) {
    Slot& slot = At(head_);
    if (!slot.done.load(std::memory_order_acquire)) return;
    report_(slot.path, slot.result, slot.error, slot.fingerprint);
    // Published to the next claimer of the slot by the release of tail_.
    slot.done.store(false, std::memory_order_relaxed);
    ++head_;
  }
}

void FileWorkers::HelpOrWait() {
  uint64_t n = 0;
  if (Claim(&n)) {
    Examine(n, *own_);
    return;
  }
  // Every file left is with a worker, the head's among them.
  Slot& head = At(head_);
  std::unique_lock<platform::Mutex> lock(mutex_);
  wake_at_.store(head_, std::memory_order_seq_cst);
  slot_done_.wait(lock, [&head] { return head.done.load(std::memory_order_seq_cst); });
  wake_at_.store(kNoSlot, std::memory_order_relaxed);
}

void FileWorkers::Push(const std::string& path) {
  ReportFinished();
  uint64_t tail = tail_.load(std::memory_order_relaxed);
  while (tail - head_ == kSlots) {
    HelpOrWait();
    ReportFinished();
  }
  At(tail).path.assign(path);
  ++tail;
  tail_.store(tail, std::memory_order_seq_cst);
  // A sleeping worker is woken for a handful of files, not for each one.
  if (idle_.load(std::memory_order_seq_cst) > 0 &&
      tail - taken_.load(std::memory_order_relaxed) >= kWakeBatch) {
    WakeWorker();
  }
}

void FileWorkers::Drain() {
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (idle_.load(std::memory_order_seq_cst) > 0 &&
      tail - taken_.load(std::memory_order_relaxed) > 1) {
    WakeWorker();
  }
  for (;;) {
    ReportFinished();
    if (head_ == tail) return;
    HelpOrWait();
  }
}

}  // namespace tarnex
