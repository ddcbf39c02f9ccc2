#include "text_rules.h"

namespace ksvmsi {
namespace {

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool IsWithinFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty() || path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (FoldCase(folder[i]) != FoldCase(path[i])) return false;
  }
  return true;
}

void TrimSpaces(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

}  // namespace ksvmsi
