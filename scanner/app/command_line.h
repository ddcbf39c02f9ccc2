// The program's command line: switches searched anywhere in the whole text, and the arguments
// split the way the program's runtime splits them (blanks separate, double quotes group and are
// dropped).
#pragma once

#include <string>
#include <vector>

struct TCommandLine {
  std::vector<std::string> args;  // arguments after the program name
  bool silent = false;            // "/x" or "/u"
  bool backup = false;            // "/b"
  bool autoclean = false;         // "/c"
  bool update = false;            // "/u"

  bool HasArguments() const { return !args.empty(); }
  // Arguments naming files or folders to scan: those without a "/".
  std::vector<std::string> ScanItems() const;
};

// cmdline is the whole command line, program name first.
TCommandLine ParseCommandLine(const std::string& cmdline);
