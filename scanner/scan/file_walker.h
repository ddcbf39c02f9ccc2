// The folder walker of the file scans.
//
//   TFileWalker w;
//   w.RootFolder = "C:\\";                       // one trailing separator is removed
//   w.Options = fiPath | fiRecurseFolders;
//   w.OnQueryFile = [](const std::string& name, bool& accept) { ... };   // accept preset true
//   w.OnFile = [](const std::string& name) { ... };                      // accepted files
//   w.OnNewDirectory = [](const std::string& folder) { ... };
//   TWalkResult r = w.Run();                     // kAlreadyRunning when called from an event
//
// For every entry of a folder, in the system's order: folders whose names start with "." are
// skipped; other folders, with fiRecurseFolders, raise OnNewDirectory with the folder being listed
// (the parent) and are walked; files get a name (folder + separator + name with fiPath, the bare
// name otherwise), OnQueryFile, and OnFile when the query left its flag set. Anything else (volume
// labels, devices) is skipped; so is a linked folder (a junction, a mount point, a link), which
// may lead back up the tree: OnLinkedFolder hears of it. Stop(), from an event, ends the walk at
// its next entry. A folder that cannot be listed is passed over. Unset events are skipped.
// The stop request is a token: by default the walker's own, cleared by each Run; a scan gives
// its walkers one shared token (UseStopToken) that only the scan clears, so that a stop between
// two walks is not forgotten by the next.
#pragma once

#include <functional>
#include <string>

namespace tarnex {

enum TFileWalkerOption : unsigned {
  fiPath = 1,            // hand full paths rather than bare names
  fiRecurseFolders = 4,  // descend into folders
};

enum class TWalkResult { kDone, kStopped, kAlreadyRunning };

class TFileWalker {
 public:
  std::string RootFolder;
  unsigned Options = 0;
  std::function<void(const std::string& name, bool& accept)> OnQueryFile;
  std::function<void(const std::string& name)> OnFile;
  std::function<void(const std::string& folder)> OnNewDirectory;
  std::function<void(const std::string& folder)> OnLinkedFolder;

  TWalkResult Run();
  void Stop() { *stop_ = true; }
  bool Running() const { return running_; }
  void UseStopToken(bool* token) { stop_ = token != nullptr ? token : &own_stop_; }

 private:
  void Walk(const std::string& folder);

  bool running_ = false;
  bool own_stop_ = false;
  bool* stop_ = &own_stop_;
};

}  // namespace tarnex
