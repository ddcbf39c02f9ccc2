/*
 * Turns the command line text into arguments and switch flags. The arguments come from repeated
 * NextArgument calls that share one position, while the switches are plain case-sensitive searches
 * of the unsplit text, so the two results are independent.
 */
#include "command_line.h"

namespace {

// One argument starting at pos; pos moves past it. Blanks are any character up to the space.
bool NextArgument(const std::string& s, size_t* pos, std::string* out) {
  size_t i = *pos;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  if (i >= s.size()) {
    *pos = i;
    return false;
  }
  out->clear();
  bool quoted = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      // Quotes may open and close inside an argument: a" b"c becomes the single argument a bc, and
      // a lone pair "" yields an empty argument that still counts.
      quoted = !quoted;
    } else if (!quoted && static_cast<unsigned char>(c) <= ' ') {
      break;
    } else {
      out->push_back(c);
    }
  }
  *pos = i;
  return true;
}

}  // namespace

std::vector<std::string> TCommandLine::ScanItems() const {
  std::vector<std::string> items;
  for (const std::string& a : args)
    if (a.find('/') == std::string::npos) items.push_back(a);
  return items;
}

TCommandLine ParseCommandLine(const std::string& cmdline) {
  TCommandLine cl;
  size_t pos = 0;
  std::string arg;
  if (NextArgument(cmdline, &pos, &arg)) {  // the program itself
    while (NextArgument(cmdline, &pos, &arg)) cl.args.push_back(arg);
  }
  auto has = [&](const char* sw) { return cmdline.find(sw) != std::string::npos; };
  cl.update = has("/u");
  cl.silent = has("/x") || cl.update;
  cl.backup = has("/b");
  cl.autoclean = has("/c");
  return cl;
}
