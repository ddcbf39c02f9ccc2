// The system's drives as the start-up sequence lists them.
#pragma once

#include <string>
#include <vector>

#include "scan/engine_state.h"

// Drive roots ("C:\") with their drive types, in the system's order.
std::vector<tarnex::TDriveEntry> ListDrives();
// The volume label of a drive root (buffer of 128); empty when the query fails.
std::string VolumeLabel(const std::string& root);
