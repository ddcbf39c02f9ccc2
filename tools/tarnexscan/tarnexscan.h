// The console scanner: `tarnexscan [options] PATH...`, as a function the program's main and the
// end-to-end tests call.
//
//   int status = RunTarnexScan(args, out, err);   // args without the program name
//
// Folders are walked with the drive scan's test chain; files named directly are examined whole.
// Every find prints "PATH: NAME FOUND" on `out`; problems (unreadable or missing files) go to
// `err`, as does every archive the scan could not look inside (its library missing); a summary
// follows unless -q. On a terminal a progress line is kept on `err`.
// Status: 0 nothing found, 1 something found, 2 errors only (bad usage, definitions that do not
// load, problems during the scan, archives not examined, all with nothing found) or a scan
// stopped with nothing found. The program (main) also answers 2 when its standard output could
// not be written.
// `--jobs N` reads and fingerprints on N threads; everything printed or logged comes out as
// with one. The scan stops where `stop_asked` (polled between files) first returns true; without
// it, where Ctrl-C was pressed while a ConsoleBreak was installed.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tarnex {

int RunTarnexScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunTarnexScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::function<bool()>& stop_asked);

}  // namespace tarnex
