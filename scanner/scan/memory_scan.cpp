#include "scan/memory_scan.h"

#include <vector>

#include "platform/files.h"
#include "platform/process_list.h"
#include "scan/fingerprint.h"
#include "scan/scan_engine.h"

namespace tarnex {

bool IsTrojanProgram(const TEngineState& state, const std::string& path) {
  std::string fingerprint;
  if (!FileFingerprint(path, fingerprint)) return false;
  for (int t = 0; t < state.trojans.count && t < kTableSize; ++t) {
    // Only the first fingerprint of each trojan names its program file.
    if (state.trojans.trojan[t].fingerprints[0] == fingerprint) return true;
  }
  return false;
}

void ScanMemory(TEngineState& state, TScanObserver& observer, int platform) {
  bool available = false;
  const std::vector<platform::TProcessEntry> list =
      platform == 2 ? platform::ListProcessesPsapi(&available)
                    : platform::ListProcessesToolhelp(&available);
  observer.MemoryListed(static_cast<int>(list.size()));
  for (const platform::TProcessEntry& p : list) {
    if (platform::FileExists(p.path) && IsTrojanProgram(state, p.path)) {
      WriteLog(state, "Removing " + p.path + " from active memory.");
      uint32_t error = 0;
      if (!platform::CloseProcess(p.pid, &error))
        WriteLog(state, "Could not remove process: " + std::to_string(error));
    }
    observer.ProgramExamined();
  }
}

void UseMemoryScan(TScanEngine& engine, TEngineState& state, TScanObserver& observer) {
  engine.MemoryScan = [&state, &observer](TScanEngine&, int platform) {
    ScanMemory(state, observer, platform);
  };
}

}  // namespace tarnex
