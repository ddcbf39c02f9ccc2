// The session log: one time-stamped line per event, "[date time] message" + CR LF.
//
//   SessionLog log;                    // enabled, file name empty until configured
//   log.enabled = options.logoptions.log;
//   log.filename = options.logoptions.filename;
//   log.WriteLog("Beginning Scan");
//   WriteLog(state.options.logoptions, "Load Database");   // the same, from the settings
//
// WriteLog opens the file for every line (created when missing), appends, flushes and closes it,
// so the log is complete up to its last line at any moment. It never fails towards the caller:
// a line that cannot be written is dropped.
//
// TrimSessionLog keeps the log below a size limit (K units of 1024 characters, line breaks not
// counted) by deleting its oldest lines, and writes the remaining lines back, also when nothing
// was deleted. It does nothing when `restrict` is off or the file does not exist, and leaves the
// file as it was when it cannot be read. The progress sink, when given, gets the bar's maximum
// (|total - limit|) and one step per deleted line (that line's length).
#pragma once

#include <string>

#include "scan/options.h"

namespace tarnex {

struct SessionLog {
  bool enabled = true;
  std::string filename;

  void WriteLog(const std::string& message) const;
};

// WriteLog with the log settings of the options record (`log`, `filename`).
void WriteLog(const logoptionsrec& logoptions, const std::string& message);

class TrimProgress {
 public:
  virtual ~TrimProgress() = default;
  virtual void SetMax(long max) = 0;
  virtual void Step(long by) = 0;
};

// Returns false only when the log existed and could not be read or written back.
bool TrimSessionLog(const std::string& filename, bool restrict, int K,
                    TrimProgress* progress = nullptr);

}  // namespace tarnex
