// The parts of file_read.h built on SharedReadFile alone.
#include "platform/file_read.h"

#include <vector>

namespace platform {

// A read error part way leaves the bytes read so far in *content.
bool ReadWholeFile(const std::string& path, std::string* content, ErrorCode* error) {
  content->clear();
  SharedReadFile file = SharedReadFile::Open(path, error);
  OpenFileFacts facts;
  if (!file.is_open() || !file.Query(&facts, error)) return false;
  if (facts.directory) {
    if (error) *error = 0;
    return false;
  }
  std::vector<char> chunk(65536);
  for (;;) {
    const long n = file.ReadUpTo(chunk.data(), chunk.size(), error);
    if (n < 0) return false;
    content->append(chunk.data(), static_cast<size_t>(n));
    // ReadUpTo stops short only when no more data comes, so a short chunk is the last; a file of
    // exactly 65536 bytes takes a second read, which returns 0.
    if (static_cast<size_t>(n) < chunk.size()) return true;
  }
}

}  // namespace platform
