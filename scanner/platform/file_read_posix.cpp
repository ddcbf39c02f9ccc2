#include <errno.h>
#include <fcntl.h>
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

void ReadFileTraits::Close(intptr_t handle) {
  ::close(static_cast<int>(handle));
}

}  // namespace platform
