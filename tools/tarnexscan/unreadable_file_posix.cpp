/*
 * Strips the file's mode to 0, then probes with open(), since root can still read it; destruction
 * sets 0644.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "unreadable_file.h"

namespace tarnex {

UnreadableFile::UnreadableFile(const std::string& path) : path_(path) {
  if (::chmod(path.c_str(), 0) != 0) return;
  const int fd = ::open(path.c_str(), O_RDONLY);
  held_ = fd < 0;
  if (fd >= 0) ::close(fd);
}

UnreadableFile::~UnreadableFile() {
  ::chmod(path_.c_str(), 0644);
}

}  // namespace tarnex
