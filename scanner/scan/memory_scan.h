// The memory scan: before a drive scan examines any file, every running program whose file is a
// known trojan is asked to close, so that the clean engine can then remove the file. It adds
// nothing to the clean list (the file scan that follows finds the file again).
//
//   UseMemoryScan(engine, state, observer);   // the engine's MemoryScan hook runs ScanMemory
//   ScanMemory(state, observer, 2);           // platform 2: the psapi list, else tool-help
//   IsTrojanProgram(state, path)              // fingerprint equals some trojan's FIRST one
//
// Log lines: "Removing <path> from active memory." for each trojan program, and "Could not remove
// process: <code>" when it did not end within the wait. A process whose file does not exist (a
// path "unknown" or a bare name not in the current folder), cannot be read or has no fingerprint
// counts as harmless.
#pragma once

#include <string>

#include "scan/engine_state.h"
#include "scan/scan_observer.h"

namespace tarnex {

class TScanEngine;

bool IsTrojanProgram(const TEngineState& state, const std::string& path);
void ScanMemory(TEngineState& state, TScanObserver& observer, int platform);
void UseMemoryScan(TScanEngine& engine, TEngineState& state, TScanObserver& observer);

}  // namespace tarnex
