/*
 * Serves bytes of an archive by offset, from memory or a file, and adds buffering on top. The
 * window classes keep one stretch of the source and reload it from the requested offset when a
 * read does not fit inside, which suits reads that move forward. The range reader hands out
 * consecutive chunks from its own buffer. Sources are held by reference and must outlive the
 * objects reading through them.
 */
#include "scan/archive/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/file_read.h"

namespace tarnex {
namespace archive {

bool ByteSource::ReadExact(uint64_t offset, size_t n, std::vector<uint8_t>* out) {
  const uint64_t size = Size();
  // Comparing n with what is left avoids the overflow offset + n could have; offset is tested
  // first so the subtraction cannot wrap.
  if (offset > size || n > size - offset) return false;
  out->resize(n);
  return n == 0 || ReadAt(offset, out->data(), n) == n;
}

size_t MemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset >= size_) return 0;
  const size_t take = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
  std::memcpy(buffer, data_ + offset, take);
  return take;
}

size_t WindowedSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  // Reads above 64 KB bypass the window and leave it as it was; one of exactly 64 KB still goes
  // through it.
  if (n > kWindow / 4) return source_.ReadAt(offset, buffer, n);
  if (offset >= size_) return 0;
  const bool inside = offset >= start_ && offset - start_ < window_.size() &&
                      n <= window_.size() - (offset - start_);
  if (!inside) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - offset));
    window_.resize(want);
    // Shrinks the window to the bytes really read, so a short read never exposes the zeros added
    // by the resize before.
    window_.resize(source_.ReadAt(offset, window_.data(), want));
    start_ = offset;
  }
  const uint64_t at = offset - start_;
  if (at >= window_.size()) return 0;
  const size_t take = static_cast<size_t>(std::min<uint64_t>(n, window_.size() - at));
  std::memcpy(buffer, window_.data() + at, take);
  return take;
}

const uint8_t* HeaderWindow::At(uint64_t offset, size_t n) {
  if (offset >= start_ && offset - start_ <= buffer_.size() &&
      n <= buffer_.size() - (offset - start_)) {
    return buffer_.data() + (offset - start_);
  }
  const uint64_t size = source_.Size();
  if (offset > size || n > size - offset) return nullptr;
  // A header larger than the window enlarges the buffer; both values stay within the source's end.
  const size_t want =
      std::max<size_t>(n, static_cast<size_t>(std::min<uint64_t>(kWindow, size - offset)));
  buffer_.resize(want);
  if (source_.ReadAt(offset, buffer_.data(), want) != want) {
    // The buffer was already overwritten while start_ still names the old offset, so keeping it
    // would serve wrong bytes.
    buffer_.clear();
    return nullptr;
  }
  start_ = offset;
  return buffer_.data();
}

// An end before begin becomes an empty range, which keeps length() from wrapping.
RangeReader::RangeReader(ByteSource& source, uint64_t begin, uint64_t end)
    : source_(source), begin_(begin), pos_(begin), end_(std::max(begin, end)) {}

// The pointer is good until the next call, which reuses the buffer. A chunk may be shorter than 64
// KB before the end too, as pos_ moves on by what was read.
const uint8_t* RangeReader::Next(size_t* n) {
  constexpr size_t kChunk = 64 * 1024;
  *n = 0;
  if (pos_ >= end_) return nullptr;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, end_ - pos_));
  // Grown only as far as the range needs: a reader is made per member, most members are small.
  if (buffer_.size() < want) buffer_.resize(want);
  const size_t got = source_.ReadAt(pos_, buffer_.data(), want);
  if (got == 0) {
    pos_ = end_;  // the file shrank: treat as the end
    return nullptr;
  }
  pos_ += got;
  *n = got;
  return buffer_.data();
}

namespace {

class FileSource : public ByteSource {
 public:
  FileSource(platform::SharedReadFile file, uint64_t size) : file_(std::move(file)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
    return file_.ReadAt(offset, buffer, n);
  }

 private:
  platform::SharedReadFile file_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
  platform::SharedReadFile file = platform::SharedReadFile::Open(path, nullptr);
  platform::OpenFileFacts facts;
  // Never a folder, device or pipe: a pipe named like an archive must not stall the scan.
  if (!file.is_open() || !file.Query(&facts, nullptr) || !facts.regular) return nullptr;
  // The size is fixed here: Size() keeps this value even if the file changes later.
  return std::make_unique<FileSource>(std::move(file), facts.size);
}

}  // namespace archive
}  // namespace tarnex
