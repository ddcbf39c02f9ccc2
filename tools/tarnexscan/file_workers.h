// The console scanner's workers: the engine's walk stays on the scan's thread, and the files it
// accepts are read and fingerprinted by `jobs` threads, the scan's own among them; every result is
// reported on the scan's thread, in walk order, so the output is that of a one-job scan. Each
// thread reads the files it takes a batch at a time (at most FingerprintBatch::kMaxFiles, never
// more than are waiting) and digests their heads side by side in the vector unit's lanes.
//
//   FileWorkers workers(4, [&engine](const std::string& path, FingerprintResult result,
//                                    platform::ErrorCode error, const char* fingerprint) {
//     engine.FileExamined(path, result, error, fingerprint);
//   });                                 // starts 3 threads: the scan's thread is the fourth job
//                                       // (with 1 job it starts none and works alone)
//   engine.file_queue = &workers;       // the engine pushes and drains
//   ... engine.ScanCommandLine(...) ...
//   engine.file_queue = nullptr;        // before the workers go; their threads end with them
//
// The queue is a fixed ring of kSlots paths; slots and their path buffers are reused, so memory
// does not grow with the tree. When the ring is full the scan's thread fingerprints the oldest
// waiting files itself instead of waiting, and so while the walk outruns the workers every job is
// a busy thread and no more. Nothing on the way of a file takes a lock: slots are claimed with a
// compare-and-swap and marked finished with a flag. The mutex is only for sleeping: a worker with
// nothing to do sleeps and is woken once a batch has piled up; the scan's thread sleeps only in
// Drain, for a file a worker is still reading.
// Each thread's batch keeps the folder of its last file open for the next batch (the files of a
// folder open by name relative to it), and its last few files to close them together; it lets
// them go before the thread sleeps, and the scan's thread at the end of every Drain. A worker
// keeps its descriptors in a table of its own (platform::UseOwnFileTable), so the files of one
// batch hold neighbouring numbers and close together whatever the other threads open meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "platform/threads.h"
#include "scan/fingerprint.h"
#include "scan/scan_engine.h"

namespace tarnex {

class FileWorkers : public TScanEngine::FileQueue {
 public:
  // What becomes of a fingerprinted file, on the scan's thread (TScanEngine::FileExamined).
  using Report = std::function<void(const std::string& path, FingerprintResult result,
                                    platform::ErrorCode error, const char* fingerprint)>;

  // Deep enough that a worker does not run dry while the scan's thread waits for a processor on a
  // busy machine (a few time slices: about 14 ms of fingerprinting here), still small in memory.
  static constexpr uint64_t kSlots = 1024;
  static constexpr uint64_t kWakeBatch = 16;

  // `jobs` - 1 threads of their own; with fewer (none to be had, or `jobs` 1) the scan's thread
  // does the rest, and alone it fingerprints a batch as soon as one is waiting. `unit`: the
  // digest's lanes (default: the widest this processor has).
  FileWorkers(int jobs, Report report, Md5Unit unit = DefaultUnit());
  ~FileWorkers() override;
  FileWorkers(const FileWorkers&) = delete;
  FileWorkers& operator=(const FileWorkers&) = delete;

  void Push(const std::string& path) override;
  void Drain() override;

  int threads() const { return static_cast<int>(threads_.size()); }

  // The workers need the condition variables of Windows Vista, and every system that has them
  // saves the vector registers between tasks: the processor's word is enough.
  static Md5Unit DefaultUnit() { return Md5BestUnit(true); }

 private:
  // One cache line for what the worker writes and the scan's thread reads back, another for the
  // path, so that neighbouring slots on different threads do not share a line.
  struct alignas(64) Slot {
    std::atomic<bool> done{false};  // the result fields are complete (release / acquire)
    FingerprintResult result = FingerprintResult::kNoData;
    platform::ErrorCode error = 0;
    char fingerprint[kFingerprintLength] = {};
    alignas(64) std::string path;
  };

  Slot& At(uint64_t n) { return ring_[n % kSlots]; }
  // Takes the oldest waiting files, as many as wait up to a batch: slots *n to *n + count - 1;
  // 0 when none waits.
  uint64_t Claim(uint64_t* n);
  // Fingerprints slots n to n + count - 1 and marks them done; wakes the scan's thread when it
  // waits for one of them.
  void Examine(uint64_t n, uint64_t count, FingerprintBatch& batch);
  // The scan's thread: reports the finished files at the head of the ring, in order.
  void ReportFinished();
  // The scan's thread: examines a waiting file itself, or else sleeps until the head is done.
  void HelpOrWait();
  void WakeWorker();
  void Work(FingerprintBatch& batch);

  Report report_;
  std::unique_ptr<Slot[]> ring_;
  std::unique_ptr<FingerprintBatch> own_;  // the scan's thread's
  // Slot numbers: [head_, taken_) being examined or finished, [taken_, tail_) waiting. head_ and
  // tail_ move on the scan's thread only; taken_ moves wherever a file is claimed.
  // On a line of its own: it moves with every report, and the workers read the fields above.
  alignas(64) uint64_t head_ = 0;
  alignas(64) std::atomic<uint64_t> tail_{0};
  alignas(64) std::atomic<uint64_t> taken_{0};
  alignas(64) std::atomic<int> idle_{0};  // workers asleep or about to be
  static constexpr uint64_t kNoSlot = UINT64_MAX;
  std::atomic<uint64_t> wake_at_{kNoSlot};  // the slot whose finishing wakes the scan's thread
  bool quit_ = false;                       // under mutex_
  platform::Mutex mutex_;
  platform::CondVar work_ready_, slot_done_;
  std::vector<std::unique_ptr<FingerprintBatch>> batches_;
  std::vector<platform::Thread> threads_;
};

}  // namespace tarnex
