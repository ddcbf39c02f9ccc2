// Test helper: a file that the scanner cannot open while the object lives (held without sharing
// on Windows, no permissions on POSIX). held() is false where the system still lets the scanner
// read it (a POSIX superuser), and tests skip what depends on it.
#pragma once

#include <string>

namespace tarnex {

class UnreadableFile {
 public:
  explicit UnreadableFile(const std::string& path);
  ~UnreadableFile();
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;
  bool held() const { return held_; }

 private:
  std::string path_;
  [[maybe_unused]] void* handle_ = nullptr;  // Windows only
  bool held_ = false;
};

}  // namespace tarnex
