// File plumbing shared by the store's reader and writer (internal).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/unique.h"
#include "store/qdb_cipher.h"

namespace qdb {

using FileCloser = platform::FileCloser;

bool SeekTo(std::FILE* f, int64_t pos);
int64_t FileSize(std::FILE* f);  // -1 when unknown; leaves the position at 0

// The one seam through which the store reads its file and keeps its data section: a stdio file
// or a buffer in memory, read and written at a current position like a stream. A store opened
// from memory (fuzzing, tests) thus runs the same reading code with no file system in the loop.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual int64_t Size() = 0;            // -1 when unknown; leaves the position at 0
  virtual bool Seek(int64_t pos) = 0;    // 0 <= pos <= kMaxSection
  virtual size_t Read(void* buf, size_t n) = 0;  // fewer than n at the end
  virtual platform::FileStatus Write(const void* buf, size_t n) = 0;
  virtual bool Flush() = 0;
};

// A stdio file, closed with the stream.
class FileStream final : public ByteStream {
 public:
  explicit FileStream(std::FILE* f) : f_(f) {}
  std::FILE* get() const { return f_.get(); }
  std::FILE* release() { return f_.release(); }
  int64_t Size() override { return FileSize(f_.get()); }
  bool Seek(int64_t pos) override { return SeekTo(f_.get(), pos); }
  size_t Read(void* buf, size_t n) override { return std::fread(buf, 1, n, f_.get()); }
  platform::FileStatus Write(const void* buf, size_t n) override {
    return platform::WriteAll(f_.get(), buf, n);
  }
  bool Flush() override { return std::fflush(f_.get()) == 0; }

 private:
  platform::UniqueFile f_;
};

// Bytes in memory; a write past the end extends them (a gap reads as zero bytes, as in a file).
class MemoryStream final : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& Bytes() const { return bytes_; }
  // The bytes themselves, leaving the stream empty.
  std::string Take() {
    std::string taken;
    taken.swap(bytes_);
    pos_ = 0;
    return taken;
  }
  void Reserve(size_t n) { bytes_.reserve(n); }
  int64_t Size() override {
    pos_ = 0;
    return static_cast<int64_t>(bytes_.size());
  }
  bool Seek(int64_t pos) override;
  size_t Read(void* buf, size_t n) override;
  platform::FileStatus Write(const void* buf, size_t n) override;
  bool Flush() override { return true; }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

enum class CopyResult { kOk, kShortRead, kWriteFailed };

// Copies `length` bytes from in to out (null: no output, keep only), enciphering or deciphering
// with keys when given, in the cipher's chunks. With keep, the plain bytes are also appended
// there. A failed write says why in *written.
CopyResult CopySection(ByteStream& in, int64_t length, ByteStream* out, const PasswordKeys* keys,
                       std::vector<uint8_t>* keep, platform::FileStatus* written = nullptr);

// Enciphers or deciphers a whole section of `length` bytes where it lies, in the cipher's chunks.
void CipherSection(uint8_t* data, size_t length, const PasswordKeys& keys);

// Moves source over target in one step; when the system refuses (another file system), copies the
// contents to a new file in the target's folder, moves that over the target and deletes the
// source. False when both fail: the target is then as it was and the source still exists.
platform::FileStatus MoveFileOver(const std::string& source, const std::string& target);

}  // namespace qdb
