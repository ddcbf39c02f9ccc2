#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/file_read.h"

namespace platform {

SharedReadFile SharedReadFile::Open(const std::string& path, ErrorCode* error) {
  SharedReadFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (error) *error = static_cast<ErrorCode>(errno);
    return file;
  }
  file.handle_.reset(fd);
  return file;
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

bool IsMissingFileError(ErrorCode error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

void ReadFileTraits::Close(intptr_t handle) {
  ::close(static_cast<int>(handle));
}

}  // namespace platform
