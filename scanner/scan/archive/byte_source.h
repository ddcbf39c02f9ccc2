// Random-access reading of an archive: a file on disk, or bytes in memory (fuzzers, tests).
//
//   std::unique_ptr<ByteSource> src = OpenFileSource(path);   // nullptr when it cannot be opened
//   size_t got = src->ReadAt(offset, buf, n);                 // fewer than n at the end or on error
//
// Readers check every offset and length against Size() before reading, so a short read only
// happens when the file changes under them; they treat it as the end of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnex {
namespace archive {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t n) = 0;

  // Reads exactly n bytes at offset into out; false when they do not all exist.
  bool ReadExact(uint64_t offset, size_t n, std::vector<uint8_t>* out);
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// Small reads of a file served from one window of it: headers and small members read one
// after another cost a system call per window, not one or two each (a call per read is slow on
// some systems, and an archive may hold a million entries). Large reads go straight through.
class WindowedSource : public ByteSource {
 public:
  explicit WindowedSource(ByteSource& source) : source_(source), size_(source.Size()) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t n) override;

 private:
  static constexpr size_t kWindow = 256 * 1024;
  ByteSource& source_;
  uint64_t size_;
  uint64_t start_ = 0;
  std::vector<uint8_t> window_;
};

// Opens a plain file for shared reading; nullptr for a folder, device or pipe.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

// Headers read one after another through one window of the source: a header is handed out where
// it lies in the window, which is read again only when a header reaches past its end. A walk
// over many small headers costs a read per window, not per header, and no allocation per header.
class HeaderWindow {
 public:
  explicit HeaderWindow(ByteSource& source) : source_(source) {}
  // The n bytes at offset, valid until the next call; nullptr when they do not all exist.
  const uint8_t* At(uint64_t offset, size_t n);

 private:
  static constexpr size_t kWindow = 256 * 1024;
  ByteSource& source_;
  uint64_t start_ = 0;
  std::vector<uint8_t> buffer_;
};

// Sequential reading of a range [begin, end) of a source through a buffer: the decoders' input.
class RangeReader {
 public:
  RangeReader(ByteSource& source, uint64_t begin, uint64_t end);
  // Next chunk of the range; empty (n == 0) at its end.
  const uint8_t* Next(size_t* n);
  uint64_t consumed() const { return pos_ - begin_; }
  uint64_t length() const { return end_ - begin_; }

 private:
  ByteSource& source_;
  uint64_t begin_, pos_, end_;
  std::vector<uint8_t> buffer_;
};

}  // namespace archive
}  // namespace tarnex
