// The clean engine: carries out the clean list record of a found trojan, entry by entry, and ends
// a clean run by saving the problem list.
//
//   TCleanEngine clean(state, observer, problems);   // the scan window's problem list
//   clean.BeginCleanRun();                           // clears the problem flag
//   clean.CleanTrojan("Evil");                       // "CLEAN: " lines, blocks for failures
//   clean.EndCleanRun(true);                         // problems.log, the question, notepad
//   clean.CleanAll(names, silent);                   // the same bracket around every name
//
// Local records remove the file (or rename it to path + ".zi3" with the option backup), take it
// out of win.ini, system.ini and the DOS start-up files (by its full path and short path; by its
// bare name only when it lies in the Windows or the system folder; whole entries only), remove registry values and keys, rename
// files and write default values. Remote records (found on a network drive) only remove the file;
// their registry work is reported, never tried. What fails becomes a problem block (trojan name,
// object, "PROBLEM: ", "SOLUTION: ", empty line) and the clean goes on with the next entry; files
// that cannot be removed or renamed are handed to the next restart. Registry values that are not
// text are skipped.
//
// Progress goes to the observer as facts (CleanStarted, CleanEntryDone, CleanCompleted, the
// problem blocks added), with the messages and the question about the problem log and opening
// it; nothing here knows a window.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"
#include "scan/engine_state.h"
#include "scan/problem_log.h"
#include "scan/scan_observer.h"

namespace tarnex {

class TCleanObserver : public TScanObserver {
 public:
  // A message with an OK button ("This trojan has already been cleaned.").
  virtual void ShowMessage(const std::string& /*text*/) {}
};

class TCleanEngine {
 public:
  TCleanEngine(TEngineState& state, TCleanObserver& observer, ProblemList& problems,
               platform::Registry& registry = platform::SystemRegistry());

  // Empty: the program directory (state.localpath) + "problems.log".
  std::string problemlogpath;

  void CleanTrojan(const std::string& Name);
  bool RemoveTrojanFile(const std::string& Path);

  // Start and end of a clean run. The end saves the problem list when the run had problems and,
  // with ask, offers to open it.
  void BeginCleanRun() { problems_.flag = false; }
  void EndCleanRun(bool ask);

  // "&Clean Selected": one name, the question always asked.
  void CleanSelected(const std::string& name);
  // "&Clean All": every name in order, letting messages run after each; no question when silent.
  void CleanAll(const std::vector<std::string>& names);

 private:
  void CleanLocal(const std::string& name, const tcleanrec& e);
  void CleanRemote(const std::string& name, const tcleanrec& e);
  void RemoveFromStartup(const std::string& text);
  void Block(const std::string& name, const std::string& object, const std::string& problem,
             const std::string& solution);
  std::string ProblemLogPath() const;

  TEngineState& state_;
  TCleanObserver& observer_;
  ProblemList& problems_;
  platform::Registry& registry_;
};

// The texts that name the trojan file `path` in the start-up settings, in the order they are taken
// out: path, its short form, and when the file lies in windir or sysdir its bare name and short
// bare name (duplicates and empty texts left out).
std::vector<std::string> StartupTexts(const std::string& path, const std::string& short_path,
                                      const std::string& windir, const std::string& sysdir);

// The object line of a problem block for each kind of entry.
std::string FileObject(const tcleanrec& e);
std::string ValueObject(const tcleanrec& e);
std::string KeyObject(const tcleanrec& e);
std::string RenameObject(const tcleanrec& e);

}  // namespace tarnex
