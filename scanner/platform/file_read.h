// Reading the head of a file the way the scanner needs it.
//
//   platform::ErrorCode err = 0;
//   platform::SharedReadFile f = platform::SharedReadFile::Open(path, &err);
//   if (!f.is_open()) ... err holds the system's error code (GetLastError / errno)
//   long n = f.ReadUpTo(buf, size, &err);   // loops until size bytes or end of file; -1 on error
//   platform::OpenFileFacts facts;
//   f.Query(&facts, &err);                   // size, folder or plain file, last-write time
//   size_t got = f.ReadAt(offset, buf, size); // random access; fewer bytes at the end or on error
//
//   std::string text;
//   if (!platform::ReadWholeFile(path, &text)) ... missing, barred, a folder or a read error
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

// What the system says about an open file. The last-write time is in the DOS form (local time,
// two-second steps) that FAT folders and ZIP archives keep; before 1980 it is 1 January 1980.
struct OpenFileFacts {
  uint64_t size = 0;
  bool directory = false;
  bool regular = false;  // a plain file: no folder, device or pipe
  uint16_t dos_time = 0;
  uint16_t dos_date = (1 << 5) | 1;
};

class SharedReadFile {
 public:
  static SharedReadFile Open(const std::string& path, ErrorCode* error);

  bool is_open() const { return static_cast<bool>(handle_); }
  long ReadUpTo(void* buffer, size_t size, ErrorCode* error);
  // The bytes at offset, as many as there are up to size; a read error ends it early.
  size_t ReadAt(uint64_t offset, void* buffer, size_t size);
  bool Query(OpenFileFacts* facts, ErrorCode* error) const;
  void Close() { handle_.reset(); }

 private:
  UniqueHandle<intptr_t, ReadFileTraits> handle_;
};

// True when an error of Open means that nothing is there (no file, no folder of that path), as
// opposed to a file that is there but cannot be opened (in use, barred, a device).
bool IsMissingFileError(ErrorCode error);

// The whole content of a file, opened as above, in *content (replacing what it held). False when
// it cannot be opened, is a folder or fails part way; *error then holds the system's code (0 for
// a folder).
bool ReadWholeFile(const std::string& path, std::string* content, ErrorCode* error = nullptr);

}  // namespace platform
