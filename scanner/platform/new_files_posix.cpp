// POSIX implementation of new_files.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dir_walk.h"
#include "platform/new_files.h"

namespace platform {

// Any file still held is closed first, so one NewFile can serve several files in turn. The new
// file is open to its owner only.
CreateResult NewFile::Create(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
  handle_ = fd;
  return CreateResult::kCreated;
}

bool NewFile::Write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(static_cast<int>(handle_), p, n);
    // Interrupted by a signal before any byte was written: try again.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool NewFile::Close() {
  if (handle_ == kNone) return true;
  const bool ok = ::close(static_cast<int>(handle_)) == 0;
  // Forgotten even when close fails, so the destructor cannot close a descriptor number that has
  // since been reused.
  handle_ = kNone;
  return ok;
}

bool CreateNewFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0;
}

// lstat does not follow links, so a dangling link counts as existing.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Results of unlink are not checked: a subfolder stays, rmdir then fails, and the caller gets
// false.
bool RemoveFolderFiles(const std::string& folder) {
  DirList list = DirList::Open(folder, nullptr);
  DirEntry e;
  while (list.Next(&e)) {
    if (e.name == "." || e.name == "..") continue;
    ::unlink((folder + "/" + e.name).c_str());
  }
  return ::rmdir(folder.c_str()) == 0;
}

}  // namespace platform
