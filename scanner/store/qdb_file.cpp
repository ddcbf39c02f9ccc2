/*
 * Moves section bytes between streams, through the cipher when keys are given, and replaces one
 * file with another. CopySection works on any ByteStream, and CipherSection cuts a buffer at the
 * same chunk boundaries, so the two agree on a section's bytes. MoveFileOver tries a rename first
 * and falls back on CopySection between two file streams.
 */
#include "store/qdb_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/files.h"
#include "store/qdb_format.h"

namespace qdb {

// The upper bound keeps the cast exact where long has 32 bits, as on Windows.
bool SeekTo(std::FILE* f, int64_t pos) {
  if (pos < 0 || pos > 0x7FFFFFFF) return false;
  return std::fseek(f, static_cast<long>(pos), SEEK_SET) == 0;
}

int64_t FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

bool MemoryStream::Seek(int64_t pos) {
  if (pos < 0 || pos > kMaxSection) return false;
  pos_ = static_cast<size_t>(pos);
  return true;
}

size_t MemoryStream::Read(void* buf, size_t n) {
  if (pos_ >= bytes_.size()) return 0;
  n = std::min(n, bytes_.size() - pos_);
  std::memcpy(buf, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

platform::FileStatus MemoryStream::Write(const void* buf, size_t n) {
  platform::FileStatus status;
  // Subtracting the position avoids an overflow in pos_ + n. At position 0x7FFFFFFF no room is
  // left, so even one byte is refused.
  if (n > static_cast<size_t>(kMaxSection) - pos_) {
    status.kind = platform::kFailDiskFull;
    return status;
  }
  if (bytes_.size() < pos_ + n) bytes_.resize(pos_ + n);
  std::memcpy(&bytes_[pos_], buf, n);
  pos_ += n;
  return status;
}

CopyResult CopySection(ByteStream& in, int64_t length, ByteStream* out, const PasswordKeys* keys,
                       std::vector<uint8_t>* keep, platform::FileStatus* written) {
  // The chunk size follows from the whole length, not from what is left, so both directions must
  // pass the same total.
  const size_t chunk = keys ? CipherChunkSize(length) : 65536;
  const size_t size = static_cast<size_t>(std::min<int64_t>(chunk, std::max<int64_t>(length, 1)));
  // A small section (a short store, a test's) is copied through the stack: no buffer to allocate.
  uint8_t small[4096];
  std::vector<uint8_t> big(size > sizeof small ? size : 0);
  uint8_t* const buf = big.empty() ? small : big.data();
  int64_t left = length;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size)));
    if (in.Read(buf, n) != n) return CopyResult::kShortRead;
    // Works in place, so out and keep both receive the bytes as they are after the cipher.
    if (keys) CipherChunk(buf, n, keys->seed);
    if (out) {
      const platform::FileStatus status = out->Write(buf, n);
      if (!status) {
        if (written) *written = status;
        return CopyResult::kWriteFailed;
      }
    }
    if (keep) keep->insert(keep->end(), buf, buf + n);
    left -= static_cast<int64_t>(n);
  }
  return CopyResult::kOk;
}

void CipherSection(uint8_t* data, size_t length, const PasswordKeys& keys) {
  const size_t chunk = CipherChunkSize(static_cast<int64_t>(length));
  for (size_t at = 0; at < length; at += chunk)
    CipherChunk(data + at, std::min(chunk, length - at), keys.seed);
}

platform::FileStatus MoveFileOver(const std::string& source, const std::string& target) {
  if (platform::RenameOver(source, target)) return platform::FileStatus();
  // Another file system: the copy goes to a new file beside the target, which then replaces the
  // target in one step. Writing into the target itself would destroy it when the copy fails
  // part-way (disk full, file-size limit).
  const size_t base = platform::NameStart(target);
  // A bare name such as "a.qdb" has no folder part, so the work file goes to the current folder.
  const std::string folder =
      base > 0 ? target.substr(0, base) : std::string(".") + platform::kPathSeparator;
  platform::FileStatus status;
  const std::string work = platform::MakeTempFile(folder, "QDD", &status);
  if (work.empty()) return status;
  {
    FileStream in(platform::OpenFile(source, "rb", false, &status));
    FileStream out(in.get() ? platform::OpenFile(work, "wb", true, &status) : nullptr);
    if (out.get()) {
      const int64_t size = in.Size();
      const CopyResult r =
          size < 0 ? CopyResult::kShortRead
                   : CopySection(in, size, &out, nullptr, nullptr, &status);
      if (r == CopyResult::kOk) {
        // Closed by hand because the last buffered bytes may fail to reach the disk only now; the
        // destructor could not report that.
        status = platform::CloseFile(out.release());
      } else if (status) {
        // Without this, status would still be good and the partial copy would replace the target.
        status.kind = platform::kFailOther;  // the source could not be read whole
      }
    }
  }
  if (status) status = platform::RenameOver(work, target);
  if (!status) {
    platform::RemoveFile(work);
    return status;
  }
  platform::RemoveFile(source);
  return status;
}

}  // namespace qdb
