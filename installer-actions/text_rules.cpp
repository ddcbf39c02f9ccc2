/*
 * Answers yes-or-no questions about paths and names, and trims them, as plain byte strings without
 * calling the system. Comparisons pass both sides through FoldCase one byte at a time, so bytes
 * other than ASCII letters must match exactly. No check calls another, so a caller needing several
 * rules must combine them. Only TrimSpaces changes its argument.
 */
#include "text_rules.h"

namespace ksvmsi {

bool SameTextNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool IsWithinFolder(const std::string& folder, const std::string& path) {
  // The size test also keeps path[i] in range in the loop.
  if (folder.empty() || path.empty() || path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (FoldCase(folder[i]) != FoldCase(path[i])) return false;
  }
  return true;
}

void TrimSpaces(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // Empty or all-space text must end here: substr would throw with npos as its start.
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

}  // namespace ksvmsi

namespace ksvmsi {

bool InstallPathLengthOk(const std::string& entered) {
  // A bare root such as "C:\" has 3 characters and fails.
  return entered.size() > 3 && entered.size() <= 73;
}

bool HasDriveRoot(const std::string& path) {
  if (path.size() < 3) return false;
  const char letter = path[0];
  const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return is_letter && path[1] == ':' && path[2] == '\\';
}

bool SpaceBeforeFirstBackslashSpace(const std::string& path) {
  const size_t at = path.find("\\ ");
  return at != std::string::npos && at > 0 && path[at - 1] == ' ';
}

bool IsSevenBit(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string WithoutTrailingBackslash(const std::string& text, bool (*is_lead_byte)(unsigned char)) {
  if (text.empty() || text.back() != '\\') return text;
  // A null is_lead_byte skips this check, so the backslash is then removed.
  if (text.size() >= 2 && is_lead_byte &&
      is_lead_byte(static_cast<unsigned char>(text[text.size() - 2])))
    return text;
  return text.substr(0, text.size() - 1);
}

bool DefaultNameOk(const std::string& trimmed) {
  return !trimmed.empty() && trimmed.size() <= 32;
}

}  // namespace ksvmsi
