// The program-wide state of the scanner, owned by whoever drives the engine (the main window of
// the GUI, the console scanner) for the whole run and handed to every engine operation.
//
//   TEngineState     options, definitions, clean list, exception and scan lists, directories,
//                    drive list, counters of the running scan
//   TDriveEntry      one drive of the drive list: root ("C:\") and platform drive type
//   TDefsObserver    what loading the definitions and adding a find show to the user; every
//                    method does nothing by default, so a silent caller passes a bare TDefsObserver
//
// Nothing here knows a window: the user interface implements TDefsObserver (and the scan's own
// observer) and reads the state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/definitions.h"
#include "scan/options.h"
#include "scan/session_log.h"

namespace tarnex {

// Drive types of the platform's drive-type query.
enum TDriveType : int {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdrom = 5,
  kDriveRamDisk = 6,
};

struct TDriveEntry {
  std::string root;  // "C:\"
  int type = kDriveUnknown;
};

// The password that protects the shipped definition file; a setting (TEngineState::dbpassword)
// whose default is this text.
inline constexpr char kDefaultDbPassword[] = "morvitash";
// Name of the definition file in the program directory.
inline constexpr char kDatabaseFileName[] = "tarnex.cdb";

class TDefsObserver {
 public:
  virtual ~TDefsObserver() = default;
  // The status line: text with the busy light (busy) or the ready light.
  virtual void SetStatus(bool /*busy*/, const std::string& /*text*/) {}
  // The database line of the main window ("Database v..., dated ..., N trojan definitions.").
  virtual void ShowDatabaseLine(const std::string& /*text*/) {}
  // The splash's database progress bar: maximum, then one step per trojan loaded.
  virtual void DatabaseProgressMax(int /*max*/) {}
  virtual void DatabaseProgressStep() {}
  // A trojan enters the clean list for the first time: its name joins the scan window's found
  // list.
  virtual void FoundListAdd(const std::string& /*name*/) {}
  // Let pending window messages run (a GUI pumps its queue here).
  virtual void LetMessagesRun() {}
};

struct TEngineState {
  // Settings (loaded from the registry by the GUI; from the command line by the console tool).
  optionsrec options;
  std::string dbpassword = kDefaultDbPassword;
  // Definition file; empty means localpath + "tarnex.cdb".
  std::string dbfilename;

  // Definitions, filled once by LoadDatabase and read-only afterwards.
  ttrojans trojans;
  std::vector<std::string> exceptlist;  // bare lower-case file names never examined
  std::string databaseinfo;             // the database line after a successful load

  // Finds of the current scan.
  tcleanlist cleanlist;

  // Directories found at start-up, each ending in a backslash (or the platform's separator).
  std::string localpath;
  std::string sysdir;
  std::string windir;
  std::string buildno = "3145";
  int platform = 0;  // 1 Windows 9x, 2 Windows NT, 0 anything else

  // Drives in the platform's order, and the letters chosen for the current drive scan.
  std::vector<TDriveEntry> drivelist;
  std::string drives;

  // The running scan.
  bool stopflag = false;
  std::vector<std::string> scannedfiles;  // every file handed to the fingerprint check
  std::vector<std::string> extlist;       // scanned extensions, ".com" ...
  int32_t filesdone = 0;
  int32_t filestotal = 0;
  int32_t elapsedsecs = 0;
  int32_t lastrate = 0;
  int32_t ratesum = 0;
  uint32_t starttick = 0;

  // The definition file this state loads: dbfilename, or the one beside the program.
  std::string DatabasePath() const {
    return dbfilename.empty() ? localpath + kDatabaseFileName : dbfilename;
  }
};

// One line of the session log, as the options configure it; never fails.
inline void WriteLog(const TEngineState& state, const std::string& message) {
  WriteLog(state.options.logoptions, message);
}

}  // namespace tarnex
