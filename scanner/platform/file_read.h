// Reading the head of a file the way the scanner needs it.
//
//   platform::ErrorCode err = 0;
//   platform::SharedReadFile f = platform::SharedReadFile::Open(path, &err);
//   if (!f.is_open()) ... err holds the system's error code (GetLastError / errno)
//   long n = f.ReadUpTo(buf, size, &err);   // loops until size bytes or end of file; -1 on error
//
// Open: read-only, an existing file only, other readers and writers allowed, and on Windows with
// backup semantics so that files locked for backup purposes can be read. The POSIX side never
// blocks on a FIFO or device that has no data. The handle closes with the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique.h"

namespace platform {

using ErrorCode = uint32_t;

// A file descriptor or a HANDLE; Close is the system's own (file_read_posix.cpp / _win.cpp).
struct ReadFileTraits {
  static intptr_t Invalid() { return -1; }
  static void Close(intptr_t handle);
};

class SharedReadFile {
 public:
  static SharedReadFile Open(const std::string& path, ErrorCode* error);

  bool is_open() const { return static_cast<bool>(handle_); }
  long ReadUpTo(void* buffer, size_t size, ErrorCode* error);
  void Close() { handle_.reset(); }

 private:
  UniqueHandle<intptr_t, ReadFileTraits> handle_;
};

}  // namespace platform
