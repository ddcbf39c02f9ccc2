// New files and folders of one's own, as the archive scan unpacks into them
// (new_files_posix.cpp, new_files_win.cpp).
//
//   CreateNewFolder(path)     creates the folder; false when anything of that name exists
//   NewFile f; f.Create(path) creates a new file, failing when the name exists (never follows or
//                             replaces what is there); Write, then Close
//   RemoveFolderFiles(folder) deletes every entry of the folder by its full path, then the folder
//   ArchiveBaseName(path)     the file name part of a path, for the archive line
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class CreateResult { kCreated, kExists, kFailed };

class NewFile {
 public:
  NewFile() = default;
  ~NewFile() { Close(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  CreateResult Create(const std::string& path);
  bool Write(const void* data, size_t n);
  bool Close();
  bool is_open() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // file descriptor or HANDLE
};

bool CreateNewFolder(const std::string& path);
bool PathExists(const std::string& path);
// True when the folder and all it held are gone.
bool RemoveFolderFiles(const std::string& folder);

}  // namespace platform
