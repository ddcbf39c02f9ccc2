/*
 * Reduces a stored archive name to its last path component, then either vets that component as a
 * file name or compares it with wildcard masks. The two answers are independent: a selected member
 * may still get "" from the vetting, and ExtractTarget::Create then writes it under a substitute
 * name.
 */
#include "scan/archive/member_names.h"

#include <cstring>

#include "platform/ascii.h"

namespace tarnex {
namespace archive {
namespace {

bool IsDeviceName(const std::string& name) {
  // The device is the part before the first dot, trailing spaces ignored ("CON .txt" is CON).
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = platform::AsciiUpper(c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* d : kDevices) {
    if (stem == d) return true;
  }
  // Exactly four characters: "com1.txt" is refused, while "COM10" and "COM0" pass.
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string MemberBaseName(const std::string& stored) {
  const size_t at = stored.find_last_of("/\\");
  // A name ending in a separator yields "".
  return at == std::string::npos ? stored : stored.substr(at + 1);
}

std::string SafeMemberName(const std::string& stored) {
  const std::string name = MemberBaseName(stored);
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return "";
  for (unsigned char c : name) {
    // Unsigned, so bytes from 0x80 up are not taken for negative control characters.
    if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return "";
  }
  if (name.back() == '.' || name.back() == ' ') return "";
  if (IsDeviceName(name)) return "";
  return name;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  // Iterative wildcard match with one backtrack point: linear in practice, never recursive.
  size_t n = 0, m = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() &&
        (mask[m] == '?' || platform::AsciiUpper(mask[m]) == platform::AsciiUpper(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string::npos) {
      // Lets the last star take one more character and retries: "aab" against "*ab" fails at n=1,
      // resumes there and matches.
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool MemberSelected(const std::string& stored, const std::vector<std::string>& masks) {
  const std::string name = MemberBaseName(stored);
  for (const std::string& mask : masks) {
    // "*.*" also selects names without a dot, which MatchesMask would refuse.
    if (mask == "*.*" || MatchesMask(name, mask)) return true;
  }
  return false;
}

}  // namespace archive
}  // namespace tarnex
