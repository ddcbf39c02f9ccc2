// Text rules the actions share: folder containment and space trimming (ANSI byte strings).
#pragma once

#include <string>

namespace ksvmsi {

// False when either is empty; otherwise whether path starts with folder, ignoring case. A plain
// prefix test: "C:\WINDOWSX" counts as within "C:\WINDOWS".
bool IsWithinFolder(const std::string& folder, const std::string& path);

// Removes leading and trailing spaces (0x20 only) in place.
void TrimSpaces(std::string& text);

}  // namespace ksvmsi
