/*
 * Holds an open handle with share mode 0, so other opens fail until the destructor closes it; a
 * failed open leaves handle_ null.
 */
#include <windows.h>

#include "unreadable_file.h"

namespace tarnex {

UnreadableFile::UnreadableFile(const std::string& path) : path_(path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  handle_ = h;
  held_ = true;
}

UnreadableFile::~UnreadableFile() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace tarnex
