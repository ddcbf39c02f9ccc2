#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

#include <algorithm>

#include "platform/file_read.h"

// The thread sanitizer follows descriptors through the calls it wraps; the raw close_range system
// call is not one of them, so under it every descriptor is closed on its own.
#if defined(__SANITIZE_THREAD__)
#define SUITE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SUITE_THREAD_SANITIZER 1
#endif
#endif
#ifndef SUITE_THREAD_SANITIZER
#define SUITE_THREAD_SANITIZER 0
#endif

namespace platform {

namespace {

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// A handle that only names the folder: it needs no right to read the folder itself, only the
// right to pass through the folders above it, as opening a file by its whole path does.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// True when the file system of the folder behind `fd` fills a read of a regular file up to the
// end of the file: reads through the page cache on the local disk and memory file systems of
// Linux come back short only at the end (or for a signal that ends the process). Network and
// user-space file systems may return less, and are read until they say the end.
bool FillsWholeReads(int fd) {
#ifdef __linux__
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
#else
  (void)fd;
  return false;
#endif
}

}  // namespace

SharedReadFile SharedReadFile::Open(const std::string& path, ErrorCode* error) {
  SharedReadFile file;
  const int fd = ::open(path.c_str(), kReadFlags);
  if (fd < 0) {
    if (error) *error = static_cast<ErrorCode>(errno);
    return file;
  }
  file.handle_.reset(fd);
  return file;
}

FileOpener::FileOpener() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    const rlim_t share = limit.rlim_cur / 128;
    closing_most_ = share >= kMostClosing ? kMostClosing : std::max<size_t>(share, 1);
  }
}

SharedReadFile FileOpener::Open(const std::string& path, ErrorCode* error) {
  SharedReadFile file;
  const size_t slash = path.rfind('/');
  // A bare name, a path ending in a separator and a path too long for the system (which Open
  // refuses, and which a name relative to its folder would slip past) go the usual way.
  if (slash == std::string::npos || slash + 1 == path.size() || path.size() >= PATH_MAX) {
    file = SharedReadFile::Open(path, error);
    if (!file.is_open() && RetryAfterClosing(error)) file = SharedReadFile::Open(path, error);
    return file;
  }
  if (!handle_ || path.compare(0, slash + 1, folder_) != 0) {
    handle_.reset();
    folder_.assign(path, 0, slash + 1);
    int fd = ::open(folder_.c_str(), kFolderFlags);
    if (fd < 0 && errno == EMFILE && closing_count_ > 0) {
      CloseFinished();
      fd = ::open(folder_.c_str(), kFolderFlags);
    }
    if (fd < 0) {
      // Whatever keeps the folder from us keeps its files too: Open says which error.
      folder_.clear();
      file = SharedReadFile::Open(path, error);
      if (!file.is_open() && RetryAfterClosing(error)) file = SharedReadFile::Open(path, error);
      return file;
    }
    handle_.reset(fd);
    whole_reads_ = FillsWholeReads(fd);
  }
  const int dir = static_cast<int>(handle_.get());
  const char* name = path.c_str() + slash + 1;
  // The file itself first: a link may lead to a file system that reads otherwise, so a file
  // reached through one is opened as it stands and read until it says the end.
  int flags = kReadFlags | O_NOFOLLOW;
  int fd = -1;
  for (;;) {
    fd = ::openat(dir, name, flags);
    if (fd >= 0) break;
    if (errno == ELOOP && (flags & O_NOFOLLOW) != 0) {
      flags &= ~O_NOFOLLOW;
    } else if (errno == EMFILE && closing_count_ > 0) {
      CloseFinished();
    } else {
      break;
    }
  }
  const bool linked = (flags & O_NOFOLLOW) == 0;
  if (fd < 0) {
    if (error) *error = static_cast<ErrorCode>(errno);
    return file;
  }
  file.handle_.reset(fd);
  file.whole_reads_ = whole_reads_ && !linked;
  return file;
}

bool FileOpener::RetryAfterClosing(ErrorCode* error) {
  if (closing_count_ == 0 || error == nullptr || *error != EMFILE) return false;
  CloseFinished();
  return true;
}

void FileOpener::Close(SharedReadFile file) {
  if (!file.is_open()) return;
  if (closing_count_ >= closing_most_) CloseFinished();
  closing_[closing_count_++] = file.handle_.release();
}

void FileOpener::CloseFinished() {
  // Descriptors are handed out lowest first, so files opened one after the other mostly hold
  // neighbouring numbers: each run of them closes in one call. Every number of a run is one of
  // ours, so no other thread's file is among them.
  std::sort(closing_, closing_ + closing_count_);
  size_t i = 0;
  while (i < closing_count_) {
    size_t end = i + 1;
    while (end < closing_count_ && closing_[end] == closing_[end - 1] + 1) ++end;
    bool closed = false;
#if defined(__linux__) && defined(SYS_close_range) && !SUITE_THREAD_SANITIZER
    if (end - i > 1) {
      closed = ::syscall(SYS_close_range, static_cast<unsigned>(closing_[i]),
                         static_cast<unsigned>(closing_[end - 1]), 0u) == 0;
    }
#endif
    if (!closed) {
      for (size_t k = i; k < end; ++k) ::close(static_cast<int>(closing_[k]));
    }
    i = end;
  }
  closing_count_ = 0;
}

void FileOpener::Release() {
  CloseFinished();
  handle_.reset();
  folder_.clear();
}

long SharedReadFile::ReadUpTo(void* buffer, size_t size, ErrorCode* error) {
  if (!is_open()) {
    if (error) *error = EBADF;
    return -1;
  }
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(static_cast<int>(handle_.get()), out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;  // a pipe with no writer data: what we have is all
    if (got < 0) {
      if (error) *error = static_cast<ErrorCode>(errno);
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    // Less than asked for from a file system that gives all it has: nothing more to come.
    if (whole_reads_ && done < size) break;
  }
  return static_cast<long>(done);
}

size_t SharedReadFile::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (!is_open()) return 0;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(static_cast<int>(handle_.get()), out + done, size - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool SharedReadFile::Query(OpenFileFacts* facts, ErrorCode* error) const {
  struct stat st {};
  if (!is_open() || ::fstat(static_cast<int>(handle_.get()), &st) != 0) {
    if (error) *error = is_open() ? static_cast<ErrorCode>(errno) : EBADF;
    return false;
  }
  *facts = OpenFileFacts{};
  facts->size = static_cast<uint64_t>(st.st_size);
  facts->directory = S_ISDIR(st.st_mode);
  facts->regular = S_ISREG(st.st_mode);
  struct tm tm {};
  const time_t t = st.st_mtime;
  if (::localtime_r(&t, &tm) && tm.tm_year >= 80 && tm.tm_year < 80 + 128) {
    facts->dos_time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    facts->dos_date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  }
  return true;
}

bool UseOwnFileTable() {
  // The thread sanitizer keeps one table of descriptors for the process: a number open in two
  // tables at once would look to it like a race.
#if defined(__linux__) && defined(CLONE_FILES) && !SUITE_THREAD_SANITIZER
  return ::unshare(CLONE_FILES) == 0;
#else
  return false;
#endif
}

bool IsMissingFileError(ErrorCode error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

void ReadFileTraits::Close(intptr_t handle) {
  ::close(static_cast<int>(handle));
}

}  // namespace platform
