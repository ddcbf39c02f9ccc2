/*
 * Works out the setup's command line handling on strings alone. ArgumentsAfterProgram strips the
 * program's name from the raw line; the caller joins what remains to other options, asks IsQuiet
 * about the result and passes it to MsiexecCommandLine. Blanks here are spaces and tabs, and no
 * state is kept between calls.
 */
#include "setup_rules.h"

#include <cctype>

namespace setup {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWithNoCase(const std::string& text, const std::string& head) {
  // An empty head matches nothing, so an empty module_path falls through to the word rules.
  if (head.empty() || text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(head[i])))
      return false;
  }
  return true;
}

std::string TrimBlanks(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string ArgumentsAfterProgram(const std::string& command_line, const std::string& module_path) {
  std::string line = TrimBlanks(command_line);
  size_t rest = 0;
  // The whole path, when it is followed by the end or a blank (not a longer name).
  if (StartsWithNoCase(line, module_path) &&
      (line.size() == module_path.size() || IsBlank(line[module_path.size()]))) {
    // For E:\Product disc\KSV2000.EXE /qn this leaves "/qn"; the first-word rule would leave
    // "disc\KSV2000.EXE /qn".
    rest = module_path.size();
  } else if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    // An unclosed quote takes the whole line, leaving no arguments.
    rest = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (rest < line.size() && !IsBlank(line[rest])) ++rest;
  }
  return TrimBlanks(line.substr(rest));
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsQuiet(const std::string& options) {
  // Any word /q... or -q... outside quotes.
  bool quoted = false;
  for (size_t i = 0; i < options.size(); ++i) {
    char c = options[i];
    if (c == '"') quoted = !quoted;
    // Skips switches inside quotes, so a quoted log path containing " /q" does not silence the
    // setup.
    if (quoted || (c != '/' && c != '-')) continue;
    bool word_start = i == 0 || IsBlank(options[i - 1]);
    // Only the first letter counts, so /quiet matches too; the bound covers a lone final slash.
    if (word_start && i + 1 < options.size() && (options[i + 1] == 'q' || options[i + 1] == 'Q'))
      return true;
  }
  return false;
}

std::string MsiexecCommandLine(const std::string& msiexec, const std::string& package,
                               const std::string& options) {
  // Only the two paths get quotes; options are appended as given, so values with blanks must
  // arrive already quoted.
  std::string line = "\"" + msiexec + "\" /i \"" + package + "\"";
  std::string extra = TrimBlanks(options);
  if (!extra.empty()) line += " " + extra;
  return line;
}

bool IsQuietResult(unsigned long code) {
  // 0 success, 1602 cancelled by the user, 1641 restart started, 3010 restart required.
  return code == 0 || code == 1602 || code == 1641 || code == 3010;
}

}  // namespace setup
