#include <algorithm>

#include "clean/startup_repair.h"

namespace tarnex {

std::vector<std::string> StartupFiles(const std::string& windir) {
  return {"c:\\config.sys", "c:\\autoexec.bat", windir + "winstart.bat"};
}

std::vector<std::string> SplitStartupLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

int RemoveLinesContaining(std::vector<std::string>& lines, const std::string& text) {
  if (text.empty()) return 0;
  const auto from = std::remove_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  });
  const int removed = static_cast<int>(lines.end() - from);
  lines.erase(from, lines.end());
  return removed;
}

std::string JoinStartupLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace tarnex
