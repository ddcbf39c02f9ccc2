// Shared by the archive fuzzers: an output folder per process, emptied after each input, and
// well-formed containers around fuzzed member data so the decoders are reached at once.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dir_walk.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "scan/archive/archive_format.h"
#include "scan/archive/archive_reader.h"

namespace tarnex {
namespace archive {

inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    // One fixed folder, reused by every run: libFuzzer ends without running exit handlers.
    std::string f = platform::TempDirectory() + "tx$fuzz";
    platform::CreateNewFolder(f);
    return f;
  }();
  return folder;
}

// Runs a reader over the bytes: listing, then unpacking every member; the folder is emptied.
inline void FuzzReader(ArchiveReader& reader, const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  std::vector<MemberInfo> members;
  reader.List(source, "fuzz", &members);
  ExtractLimits limits;
  limits.member_bytes = 1 << 20;
  limits.archive_bytes = 4 << 20;
  limits.members = 64;
  ExtractTarget target(FuzzFolder(), limits);
  ExtractEvents events;
  reader.Extract(source, "fuzz", {"*.*"}, target, events);
  // Only the files go: the folder serves every input.
  uint32_t error = 0;
  platform::DirList list = platform::DirList::Open(FuzzFolder(), &error);
  platform::DirEntry e;
  while (list.Next(&e)) {
    if (e.kind == platform::EntryKind::kFile)
      platform::RemoveFile(FuzzFolder() + platform::kPathSeparator + e.name);
  }
}

}  // namespace archive
}  // namespace tarnex
