// Listing one folder for the file scan, and the small path facts the scan needs.
//
//   platform::DirList list = platform::DirList::Open(folder, &err);  // folder without separator
//   platform::DirEntry e;
//   while (list.Next(&e)) { e.name, e.kind }
//
// Every entry of the folder comes back, hidden and system ones included; "." and ".." too (the
// walker skips folders starting with a dot). Kinds: a folder, a file, or other (volume labels;
// on POSIX also devices, FIFOs, sockets and links to folders, which the scan never enters or
// opens). The folder handle closes with the object.
//
//   IsFolder(path)       true when the path names an existing folder
#pragma once

#include <cstdint>
#include <string>

#include "platform/paths.h"
#include "platform/unique.h"

namespace platform {

enum class EntryKind { kFile, kFolder, kOther };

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
