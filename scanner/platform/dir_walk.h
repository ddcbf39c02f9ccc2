// Listing one folder for the file scan, and the small path facts the scan needs.
//
//   platform::DirList list = platform::DirList::Open(folder, &err);  // folder without separator
//   platform::DirEntry e;
//   while (list.Next(&e)) { e.name, e.kind }
//
// Every entry of the folder comes back, hidden and system ones included; "." and ".." too (the
// walker skips folders starting with a dot). Kinds: a folder, a file, a linked folder (a link
// to a folder on POSIX, a junction or mount point on Windows: it may lead back up the tree, so
// the scan does not enter it), or other (volume labels; on POSIX also devices, FIFOs and
// sockets, which the scan never opens). On Windows NT the listing goes through the wide-character
// functions: a folder deeper than MAX_PATH is listed, and a name outside the system's code page
// comes as its short name, which opens the same file. The folder handle closes with the object.
//
//   IsFolder(path)       true when the path names an existing folder
#pragma once

#include <cstdint>
#include <string>

#include "platform/paths.h"
#include "platform/unique.h"

namespace platform {

enum class EntryKind { kFile, kFolder, kLinkedFolder, kOther };

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
};

// The listing's state: a DIR*, or the find handle and pending entry on Windows. Close is the
// system's own (dir_walk_posix.cpp / dir_walk_win.cpp).
struct DirListTraits {
  static void* Invalid() { return nullptr; }
  static void Close(void* state);
};

class DirList {
 public:
  // `error` receives the system's code when the folder cannot be listed.
  static DirList Open(const std::string& folder, uint32_t* error);
  bool is_open() const { return static_cast<bool>(state_); }
  bool Next(DirEntry* entry);
  void Close() { state_.reset(); }

 private:
  UniqueHandle<void*, DirListTraits> state_;
};

bool IsFolder(const std::string& path);

}  // namespace platform
