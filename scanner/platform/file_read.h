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

namespace platform {

using ErrorCode = uint32_t;

class SharedReadFile {
 public:
  SharedReadFile() = default;
  ~SharedReadFile() { Close(); }
  SharedReadFile(SharedReadFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kNone;
  }
  SharedReadFile& operator=(SharedReadFile&& other) noexcept;
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;

  static SharedReadFile Open(const std::string& path, ErrorCode* error);

  bool is_open() const { return handle_ != kNone; }
  long ReadUpTo(void* buffer, size_t size, ErrorCode* error);
  void Close();

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // file descriptor or HANDLE
};

inline SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

}  // namespace platform
