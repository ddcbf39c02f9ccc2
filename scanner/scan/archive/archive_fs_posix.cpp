/*
 * Opens archives for reading and creates, writes and removes files through POSIX calls. Opening
 * gives a ByteSource that owns its descriptor and remembers the size found at that moment. NewFile
 * goes through Create, Write and Close in that order, with kNone in handle_ meaning that no file
 * is open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "scan/archive/archive_fs.h"
#include "platform/dir_walk.h"
#include "scan/archive/byte_source.h"

namespace tarnex {
namespace archive {
namespace {

class PosixFileSource : public ByteSource {
 public:
  PosixFileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixFileSource() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
    size_t done = 0;
    while (done < n) {
      // pread may return less than asked, so the loop goes on; a total below n means the end of
      // the file or an error.
      const ssize_t r = ::pread(fd_, static_cast<char*>(buffer) + done, n - done,
                                static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    return done;
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
  // O_NONBLOCK: a FIFO named like an archive must not stall the scan.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  // Asked of the open descriptor, so the answer is about the very file opened; folders, FIFOs and
  // devices are refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFileSource>(fd, static_cast<uint64_t>(st.st_size));
}

CreateResult NewFile::Create(const std::string& path) {
  Close();
  // O_EXCL fails on a taken name, even a dangling link, and EEXIST lets the caller tell that from
  // other failures.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
  handle_ = fd;
  return CreateResult::kCreated;
}

bool NewFile::Write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(static_cast<int>(handle_), p, n);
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
  // Reset even when close fails, or a later call could close a reused descriptor number.
  handle_ = kNone;
  return ok;
}

bool CreateNewFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFolderFiles(const std::string& folder) {
  platform::DirList list = platform::DirList::Open(folder, nullptr);
  platform::DirEntry e;
  while (list.Next(&e)) {
    if (e.name == "." || e.name == "..") continue;
    ::unlink((folder + "/" + e.name).c_str());
  }
  // unlink leaves subfolders in place; rmdir then fails and the result is false.
  return ::rmdir(folder.c_str()) == 0;
}

}  // namespace archive
}  // namespace tarnex
