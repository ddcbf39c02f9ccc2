/*
 * Walks a folder tree depth first, raising the caller's events from inside the loop. Run prepares
 * the root and Walk calls itself for subfolders. Every level polls the same stop token, so one
 * request unwinds the whole recursion.
 */
#include "scan/file_walker.h"

#include "platform/dir_walk.h"

namespace tarnex {

TWalkResult TFileWalker::Run() {
  if (running_) return TWalkResult::kAlreadyRunning;
  running_ = true;
  // Reached only by an outermost Run, so a nested call cannot clear a pending stop.
  own_stop_ = false;
  std::string folder = RootFolder;
  // Walk puts its own separator before each name: "C:\" becomes "C:", then "C:\a.exe".
  if (!folder.empty() && folder.back() == platform::kPathSeparator) folder.pop_back();
  Walk(folder);
  running_ = false;
  return *stop_ ? TWalkResult::kStopped : TWalkResult::kDone;
}

void TFileWalker::Walk(const std::string& folder) {
  uint32_t error = 0;
  platform::DirList list = platform::DirList::Open(folder, &error);
  platform::DirEntry entry;
  std::string path;
  while (!*stop_ && list.Next(&entry)) {
    switch (entry.kind) {
      case platform::EntryKind::kFolder:
        // This break leaves the switch, so the listing continues.
        if (entry.name.empty() || entry.name[0] == '.') break;
        if ((Options & fiRecurseFolders) != 0) {
          if (OnNewDirectory) OnNewDirectory(folder);
          Walk(folder + platform::kPathSeparator + entry.name);
        }
        break;
      case platform::EntryKind::kFile: {
        if ((Options & fiPath) != 0) {
          path.assign(folder);
          path += platform::kPathSeparator;
          path += entry.name;
        } else {
          path = entry.name;
        }
        bool accept = true;
        if (OnQueryFile) OnQueryFile(path, accept);
        // A stop raised in OnQueryFile does not hold back this file if accept stays true.
        if (accept && OnFile) OnFile(path);
        break;
      }
      case platform::EntryKind::kLinkedFolder:
        if (!entry.name.empty() && entry.name[0] != '.' && (Options & fiRecurseFolders) != 0 &&
            OnLinkedFolder) {
          OnLinkedFolder(folder + platform::kPathSeparator + entry.name);
        }
        break;
      case platform::EntryKind::kOther:
        break;
    }
  }
}

}  // namespace tarnex
