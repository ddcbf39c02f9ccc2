/*
 * Undoes what a scan recorded for a trojan: files, registry data, renames and start-up references.
 * CleanSelected and CleanAll wrap the work in a run: BeginCleanRun, CleanTrojan for the names
 * given, then EndCleanRun, which saves the problem log. CleanTrojan finds the record in the shared
 * clean list and sends its entries to CleanLocal or CleanRemote. A step that fails is reported
 * through Block, to the problem list and the observer, and the remaining entries still run.
 */
#include "clean/clean_engine.h"

#include <algorithm>
#include <utility>

#include "clean/startup_repair.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "scan/clean_list.h"

namespace tarnex {
namespace {

// Drops empty texts and exact repeats, for instance when the short form of a path equals the long
// one.
void AddText(std::vector<std::string>& texts, const std::string& text) {
  if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
    texts.push_back(text);
}

}  // namespace

// What names a trojan file in the start-up settings: its full path and the short form of it.
// Windows finds a bare file name in its own folder and its system folder only, so the bare name
// (long and short) stands for this file only when it lies in one of those; anywhere else the
// same name belongs to another program (a fake explorer.exe must not take the shell with it).
std::vector<std::string> StartupTexts(const std::string& path, const std::string& short_path,
                                      const std::string& windir, const std::string& sysdir) {
  std::vector<std::string> texts;
  AddText(texts, path);
  AddText(texts, short_path);
  const std::string folder = platform::AsciiLower(path.substr(0, platform::NameStart(path)));
  // Folders compare whole, without regard to ASCII case, so both sides must end in the same
  // separator. With windir "C:\WINDOWS\", the file "C:\WINDOWS\x.exe" also yields the bare
  // "x.exe", while "C:\TEMP\x.exe" yields paths only. The empty checks keep an unset folder from
  // matching.
  const bool system_folder = (!windir.empty() && folder == platform::AsciiLower(windir)) ||
                             (!sysdir.empty() && folder == platform::AsciiLower(sysdir));
  if (!folder.empty() && system_folder) {
    AddText(texts, platform::FileNamePart(path));
    AddText(texts, platform::FileNamePart(short_path));
  }
  return texts;
}

std::string FileObject(const tcleanrec& e) {
  return e.primary;
}
// rootname is joined without a separator and has to bring its own. For registry values, primary is
// the text searched for in the data, not the value's name.
std::string ValueObject(const tcleanrec& e) {
  return e.rootname + e.secondary + "\\" + e.primary;
}
std::string KeyObject(const tcleanrec& e) {
  return e.rootname + e.primary;
}
std::string RenameObject(const tcleanrec& e) {
  return e.primary + " to " + e.secondary;
}

TCleanEngine::TCleanEngine(TEngineState& state, TCleanObserver& observer, ProblemList& problems,
                           platform::Registry& registry)
    : state_(state), observer_(observer), problems_(problems), registry_(registry) {}

std::string TCleanEngine::ProblemLogPath() const {
  return problemlogpath.empty() ? state_.localpath + "problems.log" : problemlogpath;
}

void TCleanEngine::Block(const std::string& name, const std::string& object,
                         const std::string& problem, const std::string& solution) {
  // The old line count marks where this problem begins, so the observer gets the new lines and not
  // the whole list again.
  const size_t before = problems_.lines.size();
  problems_.AddProblem({name, object}, problem, solution);
  observer_.ProblemBlock(
      std::vector<std::string>(problems_.lines.begin() + before, problems_.lines.end()));
}

// Attributes are cleared first, since a read-only file cannot be deleted. With the backup option
// the file stays in its folder under a longer name, "x.exe" becoming "x.exe.zi3", and the result
// tells whether that rename worked.
bool TCleanEngine::RemoveTrojanFile(const std::string& Path) {
  ClearFileAttributes(Path);
  if (state_.options.backup) return RenameFileNoReplace(Path, Path + ".zi3");
  return platform::RemoveFile(Path).ok();
}

// Covers the two lists of programs under [windows] in win.ini and the driver and shell lines under
// [boot] in system.ini. The caller passes one text at a time.
void TCleanEngine::RemoveFromStartup(const std::string& text) {
  const std::string winini = state_.windir + "win.ini";
  const std::string sysini = state_.windir + "system.ini";
  RemoveFromIniValue(winini, "windows", text, "run");
  RemoveFromIniValue(winini, "windows", text, "load");
  RemoveFromIniValue(sysini, "boot", text, "drivers");
  RemoveFromIniValue(sysini, "boot", text, "shell");
}

void TCleanEngine::CleanTrojan(const std::string& Name) {
  WriteLog(state_, "Cleaning " + Name);
  const int at = FindCleanListRecord(state_.cleanlist, Name);
  if (at < 0) return;  // nothing was found under that name: nothing to clean
  tcleanlistrec& r = state_.cleanlist.recs[at];
  if (r.cleaned) {
    observer_.ShowMessage("This trojan has already been cleaned.");
    return;
  }
  // Set before the entries are worked on. An entry that fails is reported as a problem, and a
  // second call for the same name stops at the check above instead of running again.
  r.cleaned = true;
  WriteLog(state_, "CLEAN: Cleaning " + Name);
  observer_.CleanStarted(Name, r.count);
  // The second bound keeps the index inside the fixed-size entry table whatever the count says.
  for (int i = 0; i < r.count && i < kTableSize; ++i) {
    const tcleanrec& e = r.entries[i];
    if (r.remote)
      CleanRemote(Name, e);
    else
      CleanLocal(Name, e);
    observer_.CleanEntryDone();
  }
  observer_.CleanCompleted();
}

void TCleanEngine::CleanLocal(const std::string& name, const tcleanrec& e) {
  switch (e.cleanid) {
    case kCleanFile: {
      WriteLog(state_, "CLEAN: Cleaning ID = 1, Local File");
      // The short form exists only while the file does: taken before it goes.
      const std::vector<std::string> texts =
          StartupTexts(e.primary, ShortName(e.primary), state_.windir, state_.sysdir);
      // When the file cannot go now, the target "nul" asks for its deletion at the next start of
      // Windows. The start-up references are removed in either case, as the texts were collected
      // beforehand.
      if (!RemoveTrojanFile(e.primary)) {
        ScheduleAtReboot(state_.platform, state_.windir, "nul", e.primary);
        Block(name, FileObject(e), "Could not remove file.",
              "Reboot to allow Windows to remove the file.");
      }
      for (const std::string& text : texts) RemoveFromStartup(text);
      if (!RemoveStartupLines(state_.windir, texts))
        Block(name, FileObject(e), "Could not remove line from system files.",
              "Check CONFIG.SYS and AUTOEXEC.BAT for this file and remove the line.");
      break;
    }
    case kCleanRegistryValues: {
      WriteLog(state_, "CLEAN: Cleaning ID = 2, Local Registry");
      // A key that is already gone leaves nothing to remove and is not a problem.
      if (!registry_.KeyExists(e.rootkey, e.secondary)) break;
      // All values are read first, as (name, text) pairs; values that are not text have no text
      // to look in and are passed over.
      std::vector<std::pair<std::string, std::string>> values;
      // Deleting while enumerating could shift the remaining values, so the reading is finished
      // before anything is deleted.
      for (const std::string& value_name : registry_.ValueNames(e.rootkey, e.secondary)) {
        std::string text;
        if (registry_.ReadString(e.rootkey, e.secondary, value_name, &text))
          values.emplace_back(value_name, text);
      }
      const std::string wanted = platform::AsciiLower(e.primary);
      // An empty search text would be found in every value and delete data that has nothing to do
      // with the trojan.
      if (wanted.empty()) break;
      for (const auto& [value_name, text] : values) {
        if (platform::AsciiLower(text).find(wanted) == std::string::npos) continue;
        // The loop ends at the first value deleted; a refused delete is reported and the next
        // match is tried. If the second and fourth values match and the second is refused, one
        // problem is reported and the fourth is deleted.
        if (registry_.DeleteValue(e.rootkey, e.secondary, value_name)) break;
        Block(name, ValueObject(e), "Could not remove key data.",
              "Check for and remove listed registry data manually.");
      }
      break;
    }
    case kCleanRegistryKey:
      WriteLog(state_, "CLEAN: Cleaning ID = 3, Local Registry");
      // The delete is tried only on an existing key, so a missing one passes without a report.
      if (registry_.KeyExists(e.rootkey, e.primary) && !registry_.DeleteKey(e.rootkey, e.primary))
        Block(name, KeyObject(e), "Could not remove key.",
              "Check for and remove listed registry key manually.");
      break;
    case kCleanRename:
      WriteLog(state_, "CLEAN: Cleaning ID = 5, Local Rename");
      ClearFileAttributes(e.primary);
      // A missing source counts as nothing to do. If the rename fails, for instance because the
      // file is in use, the same move is put off to the next start, with the target passed before
      // the source.
      if (platform::FileExists(e.primary) && !RenameFileNoReplace(e.primary, e.secondary)) {
        ScheduleAtReboot(state_.platform, state_.windir, e.secondary, e.primary);
        Block(name, RenameObject(e), "Could not rename file.",
              "Reboot to allow Windows to rename the file.");
      }
      break;
    case kCleanRegistryAdd:
      WriteLog(state_, "CLEAN: Cleaning ID = 6, Local Registry Add Value");
      if (e.primary.empty()) break;
      // A missing key is not created here; it is reported in the same way as a failed write.
      if (!registry_.KeyExists(e.rootkey, e.secondary) ||
          !registry_.WriteString(e.rootkey, e.secondary, "", e.primary))
        Block(name, ValueObject(e), "Could not set value.",
              "Check for and change the listed registry entry manually.");
      break;
    default:
      break;
  }
}

// Only files are worked on across the network. Registry entries are logged as aborted and
// reported, so that the user can finish them on the remote machine.
void TCleanEngine::CleanRemote(const std::string& name, const tcleanrec& e) {
  switch (e.cleanid) {
    case kCleanFile:
      WriteLog(state_, "CLEAN: Cleaning ID = 1, Remote File");
      // Nothing is scheduled for a reboot, unlike in CleanLocal; the user is asked to remove the
      // file by hand.
      if (!RemoveTrojanFile(e.primary))
        Block(name, FileObject(e), "Could not remove remote file.",
              "Remove the file manually on the remote computer.");
      WriteLog(state_, "CLEAN: Cleaning ID = 1, Finished");
      break;
    case kCleanRegistryValues:
      WriteLog(state_, "CLEAN: Cleaning ID = 2, Remote Registry - Aborted");
      Block(name, ValueObject(e), "Cannot fix remote registries.",
            "Check for and remove listed registry entry manually on the remote machine.");
      break;
    case kCleanRegistryKey:
      WriteLog(state_, "CLEAN: Cleaning ID = 3, Remote Registry - Aborted");
      Block(name, KeyObject(e), "Cannot fix remote registries.",
            "Check for and remove listed registry entry manually on the remote machine.");
      break;
    case kCleanRegistryAdd:
      WriteLog(state_, "CLEAN: Cleaning ID = 6, Remote Registry - Aborted");
      Block(name, ValueObject(e), "Cannot fix remote registries.",
            "Check for and change the listed registry entry manually on the remote machine.");
      break;
    default:
      break;
  }
}

void TCleanEngine::EndCleanRun(bool ask) {
  if (!problems_.flag) return;
  // Lowered before saving, so a second call without new problems writes no log and asks nothing.
  problems_.flag = false;
  const std::string path = ProblemLogPath();
  WriteLog(state_, "There were problems encountered while cleaning, please see " + path);
  SaveProblemLog(problems_, path);
  // With ask false, Confirm is not called at all, so the run cannot stop at a question.
  if (ask &&
      observer_.Confirm(
          "There were problems detecting during cleaning, do you wish to view the problem log?"))
    observer_.OpenProblemLog(path);
}

void TCleanEngine::CleanSelected(const std::string& name) {
  BeginCleanRun();
  CleanTrojan(name);
  EndCleanRun(true);
}

// Problems from the whole list gather into one log, written once at the end. A name that is not in
// the clean list is passed over and the rest go on.
void TCleanEngine::CleanAll(const std::vector<std::string>& names) {
  BeginCleanRun();
  for (const std::string& name : names) {
    CleanTrojan(name);
    // Lets waiting window messages through between trojans, so the display can keep up during a
    // long run.
    observer_.LetMessagesRun();
  }
  EndCleanRun(!state_.options.silent);
}

}  // namespace tarnex
