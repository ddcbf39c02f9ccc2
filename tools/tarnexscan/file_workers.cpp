#include "file_workers.h"

#include <algorithm>
#include <cstring>

namespace tarnex {

// Sleeping and waking pair a store on one side with a load on the other (a worker counts itself
// idle and then looks for work, the scan's thread publishes work and then looks for idle workers;
// likewise for the slot the scan's thread waits for): with both in sequentially consistent order
// at least one side sees the other, so no wake-up is lost. Everything else is acquire / release.

FileWorkers::FileWorkers(int jobs, Report report, Md5Unit unit)
    : report_(std::move(report)),
      ring_(new Slot[kSlots]),
      own_(std::make_unique<FingerprintBatch>(unit)) {
  const int workers = std::max(jobs, 1) - 1;
  for (int i = 0; i < workers; ++i) batches_.push_back(std::make_unique<FingerprintBatch>(unit));
  try {
    for (int i = 0; i < workers; ++i)
      threads_.emplace_back([this, i] { Work(*batches_[static_cast<size_t>(i)]); });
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

uint64_t FileWorkers::Claim(uint64_t* n) {
  uint64_t t = taken_.load(std::memory_order_relaxed);
  // taken_ never passes tail_; the acquire of tail_ makes the slots' paths visible. Only what
  // waits already is taken: a batch never waits for the walk.
  for (;;) {
    const uint64_t waiting = tail_.load(std::memory_order_acquire) - t;
    if (waiting == 0) return 0;
    const uint64_t count = std::min<uint64_t>(waiting, FingerprintBatch::kMaxFiles);
    if (taken_.compare_exchange_weak(t, t + count, std::memory_order_relaxed)) {
      *n = t;
      return count;
    }
  }
}

void FileWorkers::Examine(uint64_t n, uint64_t count, FingerprintBatch& batch) {
  // The slots are this thread's alone until they are marked done.
  const std::string* paths[FingerprintBatch::kMaxFiles] = {};
  for (uint64_t k = 0; k < count; ++k) {
    paths[k] = &At(n + k).path;
    // The scan's thread wrote the paths on its own core: fetched here all at once, rather than
    // one wait per file as each is opened.
    __builtin_prefetch(paths[k]->data());
    __builtin_prefetch(paths[k]->data() + 64);
  }
  batch.Run(paths, static_cast<size_t>(count));
  for (uint64_t k = 0; k < count; ++k) {
    Slot& slot = At(n + k);
    slot.result = batch.result(k);
    slot.error = batch.error(k);
    if (slot.result == FingerprintResult::kDone)
      std::memcpy(slot.fingerprint, batch.digestbuf(k), kFingerprintLength);
    slot.done.store(true, std::memory_order_seq_cst);
  }
  const uint64_t wake = wake_at_.load(std::memory_order_seq_cst);
  if (wake != kNoSlot && wake - n < count) {
    std::lock_guard<platform::Mutex> lock(mutex_);
    slot_done_.notify_one();
  }
}

void FileWorkers::Work(FingerprintBatch& batch) {
  // The files a worker opens are its own: with a table of its own their numbers come in runs that
  // close in one call each, and its opens and reads do not contend with the scan's thread's. Its
  // batch is released here, on its own thread, before it sleeps and so before it ends.
  platform::UseOwnFileTable();
  uint64_t n = 0;
  for (;;) {
    if (const uint64_t count = Claim(&n)) {
      Examine(n, count, batch);
      continue;
    }
    batch.Release();  // no folder or file held while asleep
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
  if (const uint64_t count = Claim(&n)) {
    Examine(n, count, *own_);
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
  if (threads_.empty()) {
    // Alone: a batch is fingerprinted as soon as it is whole, so finds show as the walk goes.
    if (tail - taken_.load(std::memory_order_relaxed) >= FingerprintBatch::kMaxFiles) {
      HelpOrWait();
      ReportFinished();
    }
    return;
  }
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
    if (head_ == tail) break;
    HelpOrWait();
  }
  // The walk is over: the next files, if any, come from another.
  own_->Release();
}

}  // namespace tarnex
