#include "file_workers.h"

#include <algorithm>
#include <cstring>

namespace tarnex {

FileWorkers::FileWorkers(TScanEngine& engine, int jobs) : engine_(engine), ring_(kSlots) {
  jobs = std::max(jobs, 1);
  for (int i = 0; i < jobs; ++i) fingerprinters_.push_back(std::make_unique<Fingerprinter>());
  try {
    for (int i = 0; i < jobs; ++i)
      threads_.emplace_back([this, i] { Work(*fingerprinters_[static_cast<size_t>(i)]); });
  } catch (...) {
    // Fewer threads than asked for still scan; none at all is the caller's failure.
    if (threads_.empty()) throw;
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

void FileWorkers::Work(Fingerprinter& fingerprinter) {
  std::unique_lock<platform::Mutex> lock(mutex_);
  for (;;) {
    if (taken_ == tail_) {
      if (quit_) return;
      ++idle_;
      work_ready_.wait(lock, [this] { return quit_ || taken_ < tail_; });
      --idle_;
      continue;
    }
    const uint64_t n = taken_++;
    Slot& slot = At(n);
    lock.unlock();
    // The slot is this thread's alone until it is marked done.
    slot.error = 0;
    slot.result = fingerprinter.Fingerprint(slot.path, &slot.error);
    if (slot.result == FingerprintResult::kDone)
      std::memcpy(slot.fingerprint, fingerprinter.digestbuf(), kFingerprintLength);
    lock.lock();
    slot.done = true;
    if (n == wake_at_) slot_done_.notify_one();
  }
}

void FileWorkers::Commit(size_t wait_for) {
  std::unique_lock<platform::Mutex> lock(mutex_);
  if (wait_for > 0) {
    const uint64_t last = head_ + std::min<uint64_t>(wait_for, tail_ - head_);
    // Waiting for a batch rather than one slot keeps the two sides from waking each other for
    // every file.
    while (head_ < last) {
      while (head_ < last && At(head_).done) {
        Slot& slot = At(head_);
        lock.unlock();
        engine_.FileExamined(slot.path, slot.result, slot.error, slot.fingerprint);
        lock.lock();
        slot.done = false;
        ++head_;
      }
      if (head_ == last) break;
      // The head is not finished here; wait for the batch's last slot, or for the head when
      // that one finished first.
      const uint64_t target = At(last - 1).done ? head_ : last - 1;
      if (idle_ > 0 && taken_ < tail_) work_ready_.notify_all();
      wake_at_ = target;
      slot_done_.wait(lock, [&] { return At(target).done; });
      wake_at_ = UINT64_MAX;
    }
  }
  while (head_ < tail_ && At(head_).done) {
    Slot& slot = At(head_);
    lock.unlock();
    engine_.FileExamined(slot.path, slot.result, slot.error, slot.fingerprint);
    lock.lock();
    slot.done = false;
    ++head_;
  }
}

void FileWorkers::Push(const std::string& path) {
  if (tail_ - head_ == kSlots) Commit(kSlots / 4);
  Slot& slot = At(tail_);
  slot.path.assign(path);
  std::lock_guard<platform::Mutex> lock(mutex_);
  ++tail_;
  // A sleeping worker is woken for a handful of files, not for each one; Commit wakes them for
  // whatever is left before it waits.
  if (idle_ > 0 && tail_ - taken_ >= kWakeBatch) work_ready_.notify_one();
}

void FileWorkers::Drain() {
  while (head_ < tail_) Commit(tail_ - head_);
}

}  // namespace tarnex
