/*
 * Gives fixed answers to the Windows-only questions and finds the program's folder through the
 * /proc/self/exe link.
 */
#include <limits.h>
#include <unistd.h>

#include "platform/exe_query.h"

namespace platform {

int SystemPlatformId() {
  return 0;
}

bool IsExecutableByType(const std::string&) {
  return false;
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminating zero, so the length must come from n.
  const std::string self(path, static_cast<size_t>(n));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

}  // namespace platform
