// Removal clean-up helpers that tests reach directly.
#pragma once

#include <windows.h>

#include <string>

namespace ksvmsi {

// Deletes parent\name with all its subkeys; a Windows error code (0 on success). A subkey that
// cannot be deleted keeps its parents.
LONG DeleteKeyTree(HKEY parent, const char* name);

// Deletes the files matching pattern that carry the pattern's own name; one in use is deleted at
// the next start instead.
void DeleteMatchingFiles(const std::string& pattern);

// Has path deleted at the next system start (restart renames on NT, "WININIT.INI" on 9x).
bool ScheduleDeleteAtRestart(const std::string& path);

}  // namespace ksvmsi
