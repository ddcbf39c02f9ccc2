// The console scanner: `tarnexscan [options] PATH...`, as a function the program's main and the
// end-to-end tests call.
//
//   int status = RunTarnexScan(args, out, err);   // args without the program name
//
// Folders are walked with the drive scan's test chain; files named directly are examined whole.
// Every find prints "PATH: NAME FOUND" on `out`; problems (unreadable or missing files) go to
// `err`; a summary follows unless -q. On a terminal a progress line is kept on `err`.
// Status: 0 nothing found, 1 something found, 2 errors only (bad usage, definitions that do not
// load, problems during the scan with nothing found).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarnex {

int RunTarnexScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarnex
