/*
 * Finds a program's entries in start-up text by the characters around them and drops or rejoins
 * whole lines in memory, leaving the reading and writing of files to the callers.
 */
#include <algorithm>

#include "clean/startup_repair.h"

namespace tarnex {

std::vector<std::string> StartupFiles(const std::string& windir) {
  return {"c:\\config.sys", "c:\\autoexec.bat", windir + "winstart.bat"};
}

namespace {

// What may stand before and after a program's entry in a start-up value or line.
bool OpensEntry(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '=' || c == '"';
}
// An equals sign opens an entry but does not close one: in "a.exe=b.exe" only b.exe counts.
bool ClosesEntry(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '"';
}

}  // namespace

size_t FindWholeEntry(const std::string& s, const std::string& text) {
  if (text.empty()) return std::string::npos;
  // A refused hit moves the search on by one: "xplorer.exe plorer.exe" fails at 1, after the x,
  // and matches at 12.
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) {
    const size_t end = at + text.size();
    if ((at == 0 || OpensEntry(s[at - 1])) && (end == s.size() || ClosesEntry(s[end]))) return at;
  }
  return std::string::npos;
}

int RemoveLinesContaining(std::vector<std::string>& lines, const std::vector<std::string>& texts) {
  const auto from = std::remove_if(lines.begin(), lines.end(), [&](const std::string& line) {
    for (const std::string& text : texts)
      if (FindWholeEntry(line, text) != std::string::npos) return true;
    return false;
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
