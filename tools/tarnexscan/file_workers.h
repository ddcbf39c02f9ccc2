// The console scanner's workers: the engine's walk stays on the scan's thread, and the files it
// accepts are read and fingerprinted on `jobs` threads; every result goes back to the engine on
// the scan's thread, in walk order, so the output is that of a one-job scan.
//
//   FileWorkers workers(engine, 4);     // starts the threads
//   engine.file_queue = &workers;       // the engine pushes and drains
//   ... engine.ScanCommandLine(...) ...
//   engine.file_queue = nullptr;        // before the workers go; their threads end with them
//
// The queue is a fixed ring of kSlots paths: the walk waits when it is full, so memory does not
// grow with the tree. Slots and their path buffers are reused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "scan/fingerprint.h"
#include "scan/scan_engine.h"

namespace tarnex {

class FileWorkers : public TScanEngine::FileQueue {
 public:
  static constexpr size_t kSlots = 256;
  static constexpr uint64_t kWakeBatch = 16;

  FileWorkers(TScanEngine& engine, int jobs);
  ~FileWorkers() override;
  FileWorkers(const FileWorkers&) = delete;
  FileWorkers& operator=(const FileWorkers&) = delete;

  void Push(const std::string& path) override;
  void Drain() override;

 private:
  struct Slot {
    std::string path;
    FingerprintResult result = FingerprintResult::kNoData;
    platform::ErrorCode error = 0;
    bool done = false;
    char fingerprint[kFingerprintLength + 1] = {};
  };

  void Work(Fingerprinter& fingerprinter);
  // Hands every finished slot at the head to the engine; with `wait_for` > 0 first waits until
  // that many slots at the head are finished (or all queued ones are).
  void Commit(size_t wait_for);
  Slot& At(uint64_t n) { return ring_[n % kSlots]; }

  TScanEngine& engine_;
  std::vector<Slot> ring_;
  // Slot numbers: [head_, taken_) with the workers or finished, [taken_, tail_) waiting.
  uint64_t head_ = 0, taken_ = 0, tail_ = 0;
  uint64_t wake_at_ = UINT64_MAX;  // the slot whose finishing wakes the scan's thread
  int idle_ = 0;
  bool quit_ = false;
  platform::Mutex mutex_;
  platform::CondVar work_ready_, slot_done_;
  std::vector<std::unique_ptr<Fingerprinter>> fingerprinters_;
  std::vector<platform::Thread> threads_;
};

}  // namespace tarnex
