// POSIX implementation of files.h.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/files.h"

namespace platform {
namespace {

// The one place where errno becomes a failure.
FileStatus PosixFailure(int err) {
  FileStatus status;
  status.code = static_cast<uint32_t>(err);
  // Refused permission counts as in use, as ERROR_ACCESS_DENIED does on Windows. Callers that must
  // tell EACCES from EBUSY can still do so by code.
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      status.kind = kFailDiskFull;
      break;
    case EBUSY:
    case ETXTBSY:
    case EACCES:
    case EPERM:
      status.kind = kFailInUse;
      break;
    case EMFILE:
    case ENFILE:
      status.kind = kFailNoHandles;
      break;
    case ENXIO:
    case ENODEV:
    case EIO:
      status.kind = kFailNotReady;
      break;
    case ENOENT:
    case ENOTDIR:
      status.kind = kFailNotFound;
      break;
    default:
      status.kind = kFailOther;
  }
  return status;
}

void Report(FileStatus* status, const FileStatus& value) {
  if (status) *status = value;
}

}  // namespace

// The first variable that names an existing directory wins; unset, empty and stale ones are passed
// over. The final slash matters because MakeTempFile appends the name directly to dir.
std::string TempDirectory() {
  std::string dir;
  for (const char* var : {"TMPDIR", "TMP", "TEMP"}) {
    const char* v = getenv(var);
    if (v && *v && DirectoryExists(v)) {
      dir = v;
      break;
    }
  }
  if (dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string MakeTempFile(const std::string& dir, const char* prefix, FileStatus* status) {
  // Names like GetTempFileName's: prefix, four hex digits, ".tmp"; the counter starts from a
  // per-process value so that processes sharing the directory rarely collide.
  static std::atomic<unsigned> counter{static_cast<unsigned>(getpid() * 7919u + time(nullptr))};
  // Enough rounds to go through the whole 16-bit range of the counter before giving up with
  // EEXIST.
  for (int tries = 0; tries < 65536; ++tries) {
    unsigned n = (counter.fetch_add(1) & 0xFFFFu);
    if (n == 0) continue;
    char name[32];
    // Prefix "abcd" with n = 0x2A gives "abc002A.tmp".
    snprintf(name, sizeof name, "%.3s%04X.tmp", prefix, n);
    std::string path = dir + name;
    // O_EXCL makes the test for the name and its creation one step, so two processes cannot both
    // obtain the same file. The empty file stays on disk, and removing it is up to the caller.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    // Only a taken name is worth another try; a missing or unwritable directory would fail the
    // same way each time.
    if (errno != EEXIST) {
      Report(status, PosixFailure(errno));
      return std::string();
    }
  }
  Report(status, PosixFailure(EEXIST));
  return std::string();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only leading "./" parts are dropped; ".." and symbolic links stay. In /home, "./a/../b" becomes
// "/home/a/../b".
std::string FullPath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  std::string full = cwd;
  if (full.back() != '/') full += '/';
  std::string rest = path;
  while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  return full + rest;
}

// Looks at the mode bits alone: true when nobody has write permission, whatever this process may
// do. A file that cannot be queried counts as writable.
bool IsReadOnly(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

FileStatus SetReadOnly(const std::string& path, bool read_only) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return PosixFailure(errno);
  // Clearing takes away all three write bits, but setting gives back the owner's only: 0664
  // becomes 0444 and then 0644.
  mode_t mode = read_only ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  if (chmod(path.c_str(), mode) != 0) return PosixFailure(errno);
  return FileStatus();
}

int64_t LastWriteTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  // Nanoseconds since 1970, the unit SetLastWriteTime splits again: 1500000000 is 1 s and
  // 500000000 ns.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

FileStatus SetLastWriteTime(const std::string& path, int64_t time) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  // Leaves the access time as it is.
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = static_cast<time_t>(time / 1000000000);
  ts[1].tv_nsec = static_cast<long>(time % 1000000000);
  if (utimensat(AT_FDCWD, path.c_str(), ts, 0) != 0) return PosixFailure(errno);
  return FileStatus();
}

// rename swaps the name atomically but only within one file system; across two it fails with
// EXDEV, reported as kFailOther.
FileStatus RenameOver(const std::string& source, const std::string& target) {
  if (rename(source.c_str(), target.c_str()) != 0) return PosixFailure(errno);
  return FileStatus();
}

FileStatus RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return PosixFailure(errno);
  return FileStatus();
}

std::FILE* OpenFile(const std::string& path, const char* mode, bool /*exclusive*/,
                    FileStatus* status) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) Report(status, PosixFailure(errno));
  return f;
}

FileStatus WriteAll(std::FILE* f, const void* data, size_t n) {
  // Cleared first so that an old errno is not taken for this call's. A short write that sets none
  // is reported as EIO, hence kFailNotReady.
  errno = 0;
  if (n == 0 || std::fwrite(data, 1, n, f) == n) return FileStatus();
  return PosixFailure(errno != 0 ? errno : EIO);
}

FileStatus CloseFile(std::FILE* f) {
  errno = 0;
  // Buffered data may reach the disk only here, so a full disk can first show up at this call even
  // after each WriteAll succeeded.
  if (std::fclose(f) == 0) return FileStatus();
  return PosixFailure(errno != 0 ? errno : EIO);
}

}  // namespace platform

namespace platform {
void SetBinaryMode(std::FILE*) {}
}  // namespace platform
