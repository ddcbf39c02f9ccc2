// Text rules the actions share: folder containment and space trimming (ANSI byte strings).
#pragma once

#include <string>

namespace ksvmsi {

// False when either is empty; otherwise whether path starts with folder, ignoring case. A plain
// prefix test: "C:\WINDOWSX" counts as within "C:\WINDOWS".
bool IsWithinFolder(const std::string& folder, const std::string& path);

// Case as file and service names compare: only the ASCII letters fold.
inline char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool SameTextNoCase(const std::string& a, const std::string& b);

// Removes leading and trailing spaces (0x20 only) in place.
void TrimSpaces(std::string& text);

}  // namespace ksvmsi

namespace ksvmsi {

// The install path rules that need no system: the length of the folder as entered (more than 3,
// at most 73 characters), a drive root ("X:\"), no " \ " where the first backslash followed by a
// space stands, and 7-bit characters only.
bool InstallPathLengthOk(const std::string& entered);
bool HasDriveRoot(const std::string& path);
bool SpaceBeforeFirstBackslashSpace(const std::string& path);
bool IsSevenBit(const std::string& text);

// text without one trailing backslash; it stays when the byte before it is a lead byte of a
// double-byte character (is_lead_byte tells that byte's kind in the ANSI code page).
std::string WithoutTrailingBackslash(const std::string& text, bool (*is_lead_byte)(unsigned char));

// The default user name rule: 1 to 32 characters after trimming spaces.
bool DefaultNameOk(const std::string& trimmed);

}  // namespace ksvmsi
